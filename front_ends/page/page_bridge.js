// The element's side of the page front-end (page.cpp). Each instance of the
// program is made with a Module object whose `page` is the element's
// display (plasma_element.js.in): its canvas, its key queue and the hold it
// puts on the program's animation frames. Without one (under Node.js, or in
// a browser with no 2D canvas) the mode set fails, as on a PC whose adapter
// cannot show the mode.

mergeInto(LibraryManager.library, {
  kestra1_page_open_display: function() {
    var page = Module['page'];
    return page && page.open() ? 1 : 0;
  },

  kestra1_page_show_frame: function(pixels, frameNumber) {
    var page = Module['page'];
    page.show(HEAPU8.subarray(pixels, pixels + page.frameBytes), frameNumber);
  },

  // Sleeps until the element's next animation frame and returns its time.
  kestra1_page_wait_for_host_frame__deps: ['$Asyncify'],
  kestra1_page_wait_for_host_frame__sig: 'd',
  kestra1_page_wait_for_host_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['page'].waitForFrame(wakeUp);
    });
  },

  // 1 once after the element has held the program back (paused, out of
  // view, a hidden tab), so that the refreshes it missed are not made up.
  kestra1_page_held_since_last_frame: function() {
    return Module['page'].takeHold() ? 1 : 0;
  },

  // 1 while the element is to go at the calm pace: its calm attribute,
  // or the user's reduced-motion setting.
  kestra1_page_calm: function() {
    return Module['page'].calm() ? 1 : 0;
  },

  // -1 when no key event is pending; else 1 for a key going down (its first
  // press or a repeat), 0 for one going up, with its KeyboardEvent.code
  // written to code.
  kestra1_page_next_key_event: function(code, capacity) {
    var event = Module['page'].keyEvents.shift();
    if (!event) return -1;
    stringToUTF8(event.code, code, capacity);
    return event.down ? 1 : 0;
  },

  kestra1_page_close_display: function() {
    Module['page'].close();
  },

  kestra1_page_program_ended: function(exitCode) {
    var page = Module['page'];
    if (page) page.ended(exitCode);
  },
});
