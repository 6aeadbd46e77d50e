// window.printing (the Web Printing API) for the shop's own top documents,
// carried to the program over the page's web channel. objects is the
// promise of the channel's objects, or null in frames and documents without
// the channel; given.origins lists the origins whose top documents get the
// API. Everywhere else window.printing stays undefined. What this script
// checks is a courtesy to the page's developer: the program checks every
// call again.
(objects, { caller, eventHandler }, given) => {
    if (!objects || !given || !Array.isArray(given.origins) || !given.origins.includes(location.origin))
        return;
    const call = caller('printing');
    const bridge = objects.then(found => found.printing);
    // Only this script makes the API's objects.
    const token = Symbol('printing');
    const illegal = () => new TypeError('Illegal constructor');

    const toBase64 = bytes => {
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
    };
    const copy = value => JSON.parse(JSON.stringify(value));

    // The template attributes as a dictionary of the page's names takes
    // them: members it does not name are left out, enums are checked.
    const enums = {
        multipleDocumentHandling: ['separate-documents-collated-copies', 'separate-documents-uncollated-copies'],
        orientationRequested: ['portrait', 'landscape', 'reverse-landscape', 'reverse-portrait'],
        printColorMode: ['color', 'monochrome'],
        printQuality: ['draft', 'normal', 'high'],
        sides: ['one-sided', 'two-sided-long-edge', 'two-sided-short-edge'],
    };
    const enumTypes = {
        multipleDocumentHandling: 'WebPrintingMultipleDocumentHandling',
        orientationRequested: 'WebPrintingOrientationRequested',
        printColorMode: 'WebPrintColorMode',
        printQuality: 'WebPrintQuality',
        sides: 'WebPrintingSides',
    };
    const whole = (value, what) => {
        const number = Number(value);
        if (!Number.isFinite(number))
            throw new TypeError(`${what} is not a finite number.`);
        return Math.max(0, Math.trunc(number)) >>> 0;
    };
    const templateFrom = attributes => {
        if (attributes === undefined || attributes === null)
            return {};
        if (typeof attributes !== 'object')
            throw new TypeError('The provided value is not of type \'WebPrintJobTemplateAttributes\'.');
        const chosen = {};
        if (attributes.copies !== undefined) {
            chosen.copies = whole(attributes.copies, 'copies');
            if (chosen.copies < 1)
                throw new TypeError('|copies| cannot be less than 1.');
        }
        for (const name of Object.keys(enums)) {
            if (attributes[name] === undefined)
                continue;
            const value = String(attributes[name]);
            if (!enums[name].includes(value))
                throw new TypeError(`The provided value '${value}' is not a valid enum value of type ${enumTypes[name]}.`);
            chosen[name] = value;
        }
        if (attributes.mediaCol !== undefined) {
            const size = attributes.mediaCol && attributes.mediaCol.mediaSize;
            if (!size || size.xDimension === undefined || size.yDimension === undefined)
                throw new TypeError('mediaCol needs a mediaSize with xDimension and yDimension.');
            const mediaSize = { xDimension: whole(size.xDimension, 'xDimension'), yDimension: whole(size.yDimension, 'yDimension') };
            if (!mediaSize.xDimension || !mediaSize.yDimension)
                throw new TypeError('Both `xDimension` and `yDimension` must be positive integer values.');
            chosen.mediaCol = { mediaSize };
        }
        if (attributes.mediaSource !== undefined)
            chosen.mediaSource = String(attributes.mediaSource);
        if (attributes.printerResolution !== undefined) {
            const resolution = attributes.printerResolution || {};
            if (resolution.crossFeedDirectionResolution === undefined || resolution.feedDirectionResolution === undefined)
                throw new TypeError('crossFeedDirectionResolution and feedDirectionResolution must be specified if printerResolution is present.');
            chosen.printerResolution = {
                crossFeedDirectionResolution: whole(resolution.crossFeedDirectionResolution, 'crossFeedDirectionResolution'),
                feedDirectionResolution: whole(resolution.feedDirectionResolution, 'feedDirectionResolution'),
                units: resolution.units === undefined ? 'dots-per-inch' : String(resolution.units),
            };
            if (!chosen.printerResolution.crossFeedDirectionResolution || !chosen.printerResolution.feedDirectionResolution)
                throw new TypeError('crossFeedDirectionResolution and feedDirectionResolution must be greater than 0 if specified.');
            if (!['dots-per-inch', 'dots-per-centimeter'].includes(chosen.printerResolution.units))
                throw new TypeError(`The provided value '${chosen.printerResolution.units}' is not a valid enum value of type WebPrintingResolutionUnits.`);
        }
        if (attributes.pageRanges !== undefined) {
            if (!attributes.pageRanges || typeof attributes.pageRanges[Symbol.iterator] !== 'function')
                throw new TypeError('pageRanges is not a sequence of ranges.');
            chosen.pageRanges = Array.from(attributes.pageRanges,
                range => ({ from: whole(range && range.from, 'from'), to: whole(range && range.to, 'to') }));
        }
        return chosen;
    };

    const jobs = new Map(); // the program's number -> WebPrintJob
    const early = new Map(); // the program's number -> attributes told before its job was made
    const finalStates = ['completed', 'canceled', 'aborted'];

    class WebPrintJob extends EventTarget {
        #id;
        #attributes;
        #cancelled = false;

        constructor(key, id, attributes) {
            if (key !== token)
                throw illegal();
            super();
            this.#id = id;
            this.#attributes = attributes;
            eventHandler(this, 'jobstatechange');
        }

        attributes() {
            return copy(this.#attributes);
        }

        cancel() {
            if (this.#cancelled || finalStates.includes(this.#attributes.jobState))
                return;
            this.#cancelled = true;
            bridge.then(printing => printing.cancel(this.#id));
        }

        // From the program: what the print server now says of the job.
        _update(told) {
            const before = this.#attributes;
            this.#attributes = { ...before, ...told };
            if (told.jobState !== before.jobState || told.jobPagesCompleted !== before.jobPagesCompleted)
                this.dispatchEvent(new Event('jobstatechange'));
            if (finalStates.includes(this.#attributes.jobState))
                jobs.delete(this.#id);
        }
    }

    class WebPrinter {
        #id;
        #attributes;
        #fetching = false;

        constructor(key, id, attributes) {
            if (key !== token)
                throw illegal();
            this.#id = id;
            this.#attributes = attributes;
        }

        cachedAttributes() {
            return copy(this.#attributes);
        }

        async fetchAttributes() {
            if (this.#fetching)
                throw new DOMException('A call to fetchAttributes() is already in progress.', 'InvalidStateError');
            this.#fetching = true;
            try {
                this.#attributes = await call('fetchAttributes', this.#id);
            } finally {
                this.#fetching = false;
            }
            return copy(this.#attributes);
        }

        // document: a Blob, or {data: Blob} as Chromium's printJob() takes it.
        async submitPrintJob(jobName, document, attributes = {}) {
            const data = document instanceof Blob ? document : document && document.data;
            if (!(data instanceof Blob))
                throw new TypeError('Failed to execute \'submitPrintJob\' on \'WebPrinter\': the document is not a Blob.');
            const name = String(jobName);
            const chosen = templateFrom(attributes);
            const bytes = new Uint8Array(await data.arrayBuffer());
            const info = await call('submitPrintJob', this.#id, name, data.type, toBase64(bytes), chosen);
            const told = { jobName: name, jobPagesCompleted: 0, jobState: 'preliminary', jobStateReasons: ['none'] };
            if (info.jobPages !== undefined)
                told.jobPages = info.jobPages;
            const job = new WebPrintJob(token, info.id, told);
            jobs.set(info.id, job);
            // Told before the job was made: told again once the page has
            // had its job and set its handlers.
            if (early.has(info.id)) {
                const told = early.get(info.id);
                early.delete(info.id);
                setTimeout(() => job._update(told), 0);
            }
            return job;
        }

        printJob(jobName, document, attributes = {}) {
            return this.submitPrintJob(jobName, document, attributes);
        }
    }

    const printers = new Map(); // the program's number -> WebPrinter

    class WebPrintingManager {
        constructor(key) {
            if (key !== token)
                throw illegal();
        }

        async getPrinters() {
            const found = await call('getPrinters');
            return found.map(info => {
                let printer = printers.get(info.id);
                if (!printer) {
                    printer = new WebPrinter(token, info.id, { printerName: info.printerName, printerId: info.printerId });
                    printers.set(info.id, printer);
                }
                return printer;
            });
        }
    }

    bridge.then(printing => {
        printing.jobChanged.connect((id, attributes) => {
            const job = jobs.get(id);
            if (job)
                job._update(attributes);
            else
                early.set(id, attributes);
        });
    });

    const printing = new WebPrintingManager(token);
    Object.defineProperty(window, 'printing', {
        get: () => printing,
        configurable: true,
        enumerable: true,
    });
    for (const [name, type] of [['WebPrintingManager', WebPrintingManager], ['WebPrinter', WebPrinter],
        ['WebPrintJob', WebPrintJob]])
        Object.defineProperty(window, name, { value: type, configurable: true, writable: true });
}
