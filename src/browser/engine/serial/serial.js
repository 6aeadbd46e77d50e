// navigator.serial for the shop's own pages, carried to the program over the
// page's web channel: objects is the promise of its objects, or null in
// frames and documents without the channel. Only the top document with the
// channel gets serial ports; the others lose the engine's own
// navigator.serial, which has no chooser and could only fail.
(objects, { caller, eventHandler }) => {
    const hide = () => {
        try {
            delete Navigator.prototype.serial;
            delete window.Serial;
            delete window.SerialPort;
        } catch (e) {
        }
    };
    if (!objects) {
        hide();
        return;
    }
    const bridge = objects.then(found => found.serial);
    const ports = new Map();

    // A call whose answer comes later, through answered().
    const call = caller('serial');
    // A call answered at once, with its return value.
    const ask = (method, ...args) => new Promise(resolve => bridge.then(serial => serial[method](...args, resolve)));

    const toBase64 = bytes => {
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
    };
    const fromBase64 = text => Uint8Array.from(atob(text), c => c.charCodeAt(0));
    const bytesOf = chunk => {
        if (ArrayBuffer.isView(chunk))
            return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
        if (chunk instanceof ArrayBuffer)
            return new Uint8Array(chunk);
        throw new TypeError('The provided value is not of type \'(ArrayBuffer or ArrayBufferView)\'.');
    };

    class SerialPort extends EventTarget {
        #id;
        #info;
        #state = 'closed'; // closed, opening, opened, forgotten
        #connected = true;
        #readable = null;
        #readController = null;
        #writable = null;
        #writeController = null;
        #writeFailure = null;
        #backlog = [];
        #backlogBytes = 0;
        #holds = 0;

        constructor(id, info) {
            super();
            this.#id = id;
            this.#info = info;
            eventHandler(this, 'connect');
            eventHandler(this, 'disconnect');
        }

        get connected() { return this.#connected; }

        get readable() {
            if (this.#state !== 'opened')
                return null;
            if (!this.#readable) {
                // A byte stream, so that pages may read into their own buffers.
                const stream = new ReadableStream({
                    type: 'bytes',
                    start: controller => {
                        this.#readController = controller;
                        for (const bytes of this.#backlog.splice(0))
                            controller.enqueue(bytes);
                        this.#backlogBytes = 0;
                    },
                    cancel: () => {
                        this.#readable = null;
                        this.#readController = null;
                    },
                });
                this.#readable = stream;
            }
            return this.#readable;
        }

        get writable() {
            if (this.#state !== 'opened')
                return null;
            if (!this.#writable) {
                const done = () => {
                    this.#writable = null;
                    this.#writeController = null;
                };
                this.#writable = new WritableStream({
                    start: controller => {
                        this.#writeController = controller;
                    },
                    write: chunk => {
                        if (this.#writeFailure)
                            throw this.#writeFailure;
                        const bytes = bytesOf(chunk);
                        return call('write', this.#id, toBase64(bytes));
                    },
                    close: done,
                    abort: done,
                });
            }
            return this.#writable;
        }

        getInfo() {
            const info = {};
            if (this.#info.usbVendorId !== undefined) {
                info.usbVendorId = this.#info.usbVendorId;
                info.usbProductId = this.#info.usbProductId;
            }
            return info;
        }

        async open(options) {
            if (this.#state === 'forgotten')
                throw new DOMException('The port has been forgotten.', 'InvalidStateError');
            if (this.#state !== 'closed')
                throw new DOMException('The port is already open.', 'InvalidStateError');
            if (!options || typeof options !== 'object' || options.baudRate === undefined)
                throw new TypeError('Failed to execute \'open\' on \'SerialPort\': required member baudRate is undefined.');
            const settings = {
                baudRate: Number(options.baudRate),
                dataBits: options.dataBits === undefined ? 8 : Number(options.dataBits),
                stopBits: options.stopBits === undefined ? 1 : Number(options.stopBits),
                parity: options.parity === undefined ? 'none' : String(options.parity),
                bufferSize: options.bufferSize === undefined ? 255 : Number(options.bufferSize),
                flowControl: options.flowControl === undefined ? 'none' : String(options.flowControl),
            };
            if (!(settings.baudRate > 0))
                throw new TypeError('Requested baud rate must be greater than zero.');
            if (settings.dataBits !== 7 && settings.dataBits !== 8)
                throw new TypeError('Requested number of data bits must be 7 or 8.');
            if (settings.stopBits !== 1 && settings.stopBits !== 2)
                throw new TypeError('Requested number of stop bits must be 1 or 2.');
            if (!['none', 'even', 'odd'].includes(settings.parity))
                throw new TypeError(`The provided value '${settings.parity}' is not a valid enum value of type ParityType.`);
            if (!['none', 'hardware'].includes(settings.flowControl))
                throw new TypeError(`The provided value '${settings.flowControl}' is not a valid enum value of type FlowControlType.`);
            if (!(settings.bufferSize > 0))
                throw new TypeError('Requested buffer size must be greater than zero.');
            this.#state = 'opening';
            try {
                await call('open', this.#id, settings);
            } catch (error) {
                this.#state = 'closed';
                throw error;
            }
            this.#state = 'opened';
            this.#writeFailure = null;
            this.#backlog = [];
            this.#backlogBytes = 0;
            // What a page that does not read keeps: bytes beyond it are lost,
            // as a device's bytes are when nobody reads the port.
            this.#holds = Math.max(settings.bufferSize, 65536);
        }

        async close() {
            if (this.#state !== 'opened')
                throw new DOMException('The port is already closed.', 'InvalidStateError');
            if ((this.#readable && this.#readable.locked) || (this.#writable && this.#writable.locked))
                throw new TypeError('Cannot cancel a locked stream');
            const readable = this.#readable;
            const writable = this.#writable;
            this.#readable = this.#readController = this.#writable = this.#writeController = null;
            if (readable)
                await readable.cancel().catch(() => {});
            if (writable)
                await writable.close().catch(() => {});
            this.#state = 'closed';
            await ask('close', this.#id);
        }

        async forget() {
            if (this.#state === 'forgotten')
                return;
            this.#fail(new DOMException('The port has been forgotten.', 'NetworkError'));
            this.#state = 'forgotten';
            ports.delete(this.#id);
            await ask('forget', this.#id);
        }

        async setSignals(signals = {}) {
            if (this.#state !== 'opened')
                throw new DOMException('The port is closed.', 'InvalidStateError');
            const chosen = {};
            for (const name of ['dataTerminalReady', 'requestToSend', 'break']) {
                if (signals[name] !== undefined)
                    chosen[name] = Boolean(signals[name]);
            }
            if (Object.keys(chosen).length === 0)
                throw new TypeError('Signals dictionary must contain at least one member.');
            await call('setSignals', this.#id, chosen);
        }

        async getSignals() {
            if (this.#state !== 'opened')
                throw new DOMException('The port is closed.', 'InvalidStateError');
            return call('getSignals', this.#id);
        }

        // From the program: bytes from the device.
        _received(bytes) {
            if (this.#state !== 'opened')
                return;
            if (this.#readController) {
                // A byte stream's desired size is minus the bytes it holds.
                if (bytes.length - this.#readController.desiredSize <= this.#holds)
                    this.#readController.enqueue(bytes);
            } else if (this.#backlogBytes + bytes.length <= this.#holds) {
                this.#backlog.push(bytes);
                this.#backlogBytes += bytes.length;
            }
        }

        // From the program: the port failed for good and has closed.
        _lost(message) {
            this.#fail(new DOMException(message, 'NetworkError'));
        }

        _present(connected) {
            this.#connected = connected;
        }

        #fail(error) {
            if (this.#state !== 'opened')
                return;
            this.#writeFailure = error;
            if (this.#readController) {
                try {
                    this.#readController.error(error);
                } catch (e) {
                }
            }
            // A writer, locked or not, fails its next writes with the error;
            // the pending one fails in the program.
            if (this.#writeController)
                this.#writeController.error(error);
            this.#readable = this.#readController = this.#writable = this.#writeController = null;
            this.#state = 'closed';
        }
    }

    const portFor = info => {
        let port = ports.get(info.id);
        if (!port) {
            port = new SerialPort(info.id, info);
            ports.set(info.id, port);
        }
        return port;
    };

    class Serial extends EventTarget {
        constructor() {
            super();
            eventHandler(this, 'connect');
            eventHandler(this, 'disconnect');
        }

        async requestPort(options = {}) {
            if (!navigator.userActivation || !navigator.userActivation.isActive)
                throw new DOMException('Must be handling a user gesture to show a permission request.', 'SecurityError');
            const filters = [];
            for (const filter of (options && options.filters) || []) {
                const chosen = {};
                if (filter.usbVendorId !== undefined)
                    chosen.usbVendorId = Number(filter.usbVendorId) & 0xffff;
                if (filter.usbProductId !== undefined) {
                    if (chosen.usbVendorId === undefined)
                        throw new TypeError('A filter containing a usbProductId must also specify a usbVendorId.');
                    chosen.usbProductId = Number(filter.usbProductId) & 0xffff;
                }
                if (Object.keys(chosen).length === 0)
                    throw new TypeError('A filter must provide a property to filter by.');
                filters.push(chosen);
            }
            const info = await call('requestPort', filters);
            return portFor(info);
        }

        async getPorts() {
            const infos = await ask('getPorts');
            return infos.map(portFor);
        }
    }

    const serial = new Serial();

    // The event fires on the port and, as if it bubbled, on navigator.serial
    // with the port as its target.
    const announce = (port, type) => {
        port.dispatchEvent(new Event(type, { bubbles: true }));
        const event = new Event(type, { bubbles: true });
        Object.defineProperty(event, 'target', { get: () => port });
        Object.defineProperty(event, 'currentTarget', { get: () => serial });
        serial.dispatchEvent(event);
    };

    bridge.then(channel => {
        channel.hello();
        channel.received.connect((id, data) => {
            const port = ports.get(id);
            if (port)
                port._received(fromBase64(data));
        });
        channel.lost.connect((id, message) => {
            const port = ports.get(id);
            if (port)
                port._lost(message);
        });
        channel.connected.connect(info => {
            const port = portFor(info);
            port._present(true);
            announce(port, 'connect');
        });
        channel.disconnected.connect(id => {
            const port = ports.get(id);
            if (!port)
                return;
            port._lost('The device has been lost.');
            port._present(false);
            announce(port, 'disconnect');
        });
    });

    Object.defineProperty(Navigator.prototype, 'serial', {
        get: () => serial,
        configurable: true,
        enumerable: true,
    });
    window.Serial = Serial;
    window.SerialPort = SerialPort;
}
