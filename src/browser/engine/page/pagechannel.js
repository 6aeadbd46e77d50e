// What the program's parts of a page script share, given the promise of the
// channel's objects.
(objects) => {
    const failure = (error, message) =>
        error === 'TypeError' ? new TypeError(message) : new DOMException(message, error);

    // Calls to the program's object name whose answers come later, through
    // its answered(call, value, error, message) signal; error is empty, or
    // a DOMException's name (or "TypeError").
    const caller = name => {
        const answers = new Map();
        let nextCall = 1;
        const object = objects.then(found => {
            found[name].answered.connect((number, value, error, message) => {
                const answer = answers.get(number);
                if (!answer)
                    return;
                answers.delete(number);
                if (error)
                    answer.reject(failure(error, message));
                else
                    answer.resolve(value);
            });
            return found[name];
        });
        return (method, ...args) => new Promise((resolve, reject) => {
            const number = nextCall++;
            answers.set(number, { resolve, reject });
            object.then(program => program[method](number, ...args));
        });
    };

    // on<event> attributes, as the platform's event targets have them.
    const eventHandler = (target, type) => {
        let handler = null;
        Object.defineProperty(target, 'on' + type, {
            get: () => handler,
            set: value => {
                if (handler)
                    target.removeEventListener(type, handler);
                handler = typeof value === 'function' ? value : null;
                if (handler)
                    target.addEventListener(type, handler);
            },
            configurable: true,
            enumerable: true,
        });
    };

    return { caller, eventHandler };
}
