// The Window Management API for the shop's own pages: the till's screens
// (window.getScreenDetails()), windows opened at a place on any of them and
// full screen on the chosen one, carried to the program over the page's web
// channel. objects: the promise of its objects, or null in frames and
// documents without the channel, which keep the engine's own API: it refuses.
(objects, { caller, eventHandler }) => {
    if (!objects)
        return;
    const call = caller('screens');
    // The program's side once the channel is up: window.open tells it the
    // place asked for before the engine hears of the window.
    let program = null;
    const ready = objects.then(found => (program = found.screens));
    const ask = (method, ...args) => new Promise(resolve => ready.then(screens => screens[method](...args, resolve)));

    const fields = ['left', 'top', 'width', 'height', 'availLeft', 'availTop', 'availWidth', 'availHeight',
        'colorDepth', 'isPrimary', 'isInternal', 'devicePixelRatio', 'label', 'isExtended'];
    const infos = new WeakMap(); // ScreenDetailed -> what the program said of it
    const ids = new WeakMap(); // ScreenDetailed -> the program's number for it

    class ScreenDetailed extends EventTarget {
        constructor() {
            super();
            eventHandler(this, 'change');
        }
        get pixelDepth() { return infos.get(this).colorDepth; }
    }
    for (const field of fields) {
        Object.defineProperty(ScreenDetailed.prototype, field, {
            get() { return infos.get(this)[field]; },
            configurable: true,
            enumerable: true,
        });
    }

    const known = new Map(); // the program's number -> ScreenDetailed
    let shown = Object.freeze([]);
    let current = null;

    class ScreenDetails extends EventTarget {
        constructor() {
            super();
            eventHandler(this, 'screenschange');
            eventHandler(this, 'currentscreenchange');
        }
        get screens() { return shown; }
        get currentScreen() { return current; }
    }
    let details = null;

    // Takes in the program's account of the screens and says what changed.
    const update = data => {
        const extended = data.screens.length > 1;
        const seen = new Set();
        const changed = [];
        let setChanged = false;
        for (const given of data.screens) {
            const info = { ...given, isExtended: extended };
            seen.add(info.id);
            const existing = known.get(info.id);
            if (!existing) {
                const added = new ScreenDetailed();
                infos.set(added, info);
                ids.set(added, info.id);
                known.set(info.id, added);
                setChanged = true;
            } else if (fields.some(field => infos.get(existing)[field] !== info[field])) {
                infos.set(existing, info);
                changed.push(existing);
            }
        }
        for (const id of [...known.keys()]) {
            if (!seen.has(id)) {
                known.delete(id);
                setChanged = true;
            }
        }
        shown = Object.freeze(data.screens.map(info => known.get(info.id)));
        const previous = current;
        current = known.get(data.currentScreen) || shown[0] || null;
        return { setChanged, changed, currentChanged: current !== previous || changed.includes(current) };
    };

    ready.then(screens => screens.screensChanged.connect(data => {
        if (!details)
            return;
        const { setChanged, changed, currentChanged } = update(data);
        for (const screen of changed)
            screen.dispatchEvent(new Event('change'));
        if (setChanged)
            details.dispatchEvent(new Event('screenschange'));
        if (currentChanged)
            details.dispatchEvent(new Event('currentscreenchange'));
    }));

    const getScreenDetails = async function getScreenDetails() {
        const data = await call('getScreenDetails');
        if (!details) {
            details = new ScreenDetails();
            update(data);
        }
        return details;
    };

    // Where window features place a window, read as Chromium reads them:
    // names and values apart by spaces, commas or equals signs, numbers as
    // far as they go. Null when they name no place.
    const placement = features => {
        if (features === undefined || features === null)
            return null;
        const asked = {};
        for (const [, name, value] of String(features).toLowerCase().matchAll(/([^\s=,]+)\s*(?:=\s*([^\s=,]*))?/g)) {
            const number = parseInt(value, 10);
            if (Number.isNaN(number))
                continue;
            if (name === 'left' || name === 'screenx')
                asked.left = number;
            else if (name === 'top' || name === 'screeny')
                asked.top = number;
            else if (name === 'width' || name === 'innerwidth')
                asked.width = number;
            else if (name === 'height' || name === 'innerheight')
                asked.height = number;
        }
        if (asked.left === undefined && asked.top === undefined)
            return null;
        // A size not named is the program's to choose.
        return { left: asked.left ?? window.screenX, top: asked.top ?? window.screenY,
            width: asked.width ?? 0, height: asked.height ?? 0 };
    };

    const engineOpen = window.open;
    const open = function open(url, target, features) {
        const asked = placement(features);
        if (asked && program)
            program.placeNextWindow(asked.left, asked.top, asked.width, asked.height);
        try {
            return engineOpen.apply(window, arguments);
        } finally {
            if (asked && program)
                program.windowOpened();
        }
    };

    const engineFullscreen = Element.prototype.requestFullscreen;
    const requestFullscreen = function requestFullscreen(options) {
        const chosen = options && typeof options === 'object' ? options.screen : undefined;
        if (chosen === undefined || chosen === null)
            return engineFullscreen.apply(this, arguments);
        if (!ids.has(chosen)) {
            return Promise.reject(new TypeError('Failed to execute \'requestFullscreen\' on \'Element\': '
                + 'Failed to read the \'screen\' property from \'FullscreenOptions\': '
                + 'Failed to convert value to \'ScreenDetailed\'.'));
        }
        const element = this;
        const rest = options.navigationUI === undefined ? {} : { navigationUI: options.navigationUI };
        return call('fullScreenOn', ids.get(chosen)).then(() => engineFullscreen.call(element, rest));
    };

    // The permission's state, for pages that look before they ask.
    const engineQuery = Permissions.prototype.query;
    const query = function query(descriptor) {
        const name = descriptor && typeof descriptor === 'object' ? descriptor.name : undefined;
        if (name !== 'window-management' && name !== 'window-placement')
            return engineQuery.apply(this, arguments);
        return ask('permissionState').then(state => {
            const status = new EventTarget();
            Object.defineProperty(status, 'name', { value: name, enumerable: true });
            Object.defineProperty(status, 'state', { value: state, enumerable: true });
            eventHandler(status, 'change');
            return status;
        });
    };

    const method = (target, name, value) =>
        Object.defineProperty(target, name, { value, writable: true, configurable: true, enumerable: true });
    method(window, 'getScreenDetails', getScreenDetails);
    method(window, 'open', open);
    method(Element.prototype, 'requestFullscreen', requestFullscreen);
    method(Permissions.prototype, 'query', query);
    method(window, 'ScreenDetails', ScreenDetails);
    method(window, 'ScreenDetailed', ScreenDetailed);
}
