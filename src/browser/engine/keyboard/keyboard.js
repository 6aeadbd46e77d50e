// Tells the program the inputmode of each field of the shop's page that
// takes the focus, for an on-screen keyboard's layout (the engine does not
// read inputmode). objects: the promise of the channel's objects, or null in
// frames and documents without the channel.
(objects) => {
    if (!objects)
        return;
    const keyboard = objects.then(found => found.keyboard);
    addEventListener('focusin', event => {
        // The field itself, also inside a shadow root.
        const field = event.composedPath()[0];
        const mode = field && typeof field.inputMode === 'string' ? field.inputMode : '';
        keyboard.then(program => program.fieldFocused(mode));
    }, true);
}
