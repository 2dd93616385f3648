// The page side of the page front-end (page.cpp): the canvas, the wait for
// the browser's animation frames and the queue of key events.
//
// The page (index.html) provides the elements and the key listeners before
// the program starts; this side only uses what it finds in Module.page.

mergeInto(LibraryManager.library, {
  $kestra1Page: {
    context: null,
    image: null,
    wokenAt: 0,
  },

  kestra1_page_open_display__deps: ['$kestra1Page'],
  kestra1_page_open_display: function() {
    var page = Module['page'];
    if (!page || typeof document === 'undefined') return 0;
    var canvas = page.canvas;
    var context = canvas && canvas.getContext ? canvas.getContext('2d', {alpha: false}) : null;
    if (!context || typeof ImageData === 'undefined') return 0;
    kestra1Page.context = context;
    kestra1Page.image = context.createImageData(canvas.width, canvas.height);
    page.started();
    return 1;
  },

  kestra1_page_show_frame__deps: ['$kestra1Page'],
  kestra1_page_show_frame: function(pixels) {
    var image = kestra1Page.image;
    image.data.set(HEAPU8.subarray(pixels, pixels + image.data.length));
    kestra1Page.context.putImageData(image, 0, 0);
    Module['page'].frameShown();
  },

  // Sleeps until the browser's next animation frame and returns its time.
  // The time the program kept the main thread since the last wake-up is
  // added to the page's statistics first.
  kestra1_page_wait_for_host_frame__deps: ['$kestra1Page', '$Asyncify'],
  kestra1_page_wait_for_host_frame__sig: 'dd',
  kestra1_page_wait_for_host_frame: function(framesComposed) {
    return Asyncify.handleSleep(function(wakeUp) {
      var page = Module['page'];
      var busyMs = kestra1Page.wokenAt ? performance.now() - kestra1Page.wokenAt : 0;
      page.busy(framesComposed, busyMs);
      requestAnimationFrame(function(time) {
        kestra1Page.wokenAt = performance.now();
        wakeUp(time);
      });
    });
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

  kestra1_page_close_display__deps: ['$kestra1Page'],
  kestra1_page_close_display: function() {
    var context = kestra1Page.context;
    if (context) {
      context.clearRect(0, 0, context.canvas.width, context.canvas.height);
    }
    kestra1Page.context = null;
  },

  kestra1_page_program_ended: function() {
    if (Module['page']) Module['page'].ended();
  },
});
