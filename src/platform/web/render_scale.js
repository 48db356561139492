// The render scale of the browser build: how many canvas pixels SDL gives each CSS pixel.
// SDL asks it of the page (emscripten_get_device_pixel_ratio) when it makes the window and
// whenever the page resizes; this answers in its place. At the screen's own density a 2x
// screen gives the canvas four times the pixels of its CSS size (nine at 3x), for a picture
// made 720 pixels wide, and the browser fills every one of them each frame. So:
// - a GPU gets the screen's density up to the picture's own 720 pixels across the
//   letterboxed picture (a phone's 2x screen of 405 CSS px: 720 x 1280, not 810 x 1440);
// - a software GL (SwiftShader, llvmpipe: no GPU, or one the browser refuses) gets one pixel
//   per CSS pixel: filling even 720 x 1280 there takes longer than a refresh.
// The browser scales the canvas to the screen. Touch and mouse come in CSS pixels, so the
// scale leaves them as they are.
mergeInto(LibraryManager.library, {
  $zbSoftwareGl: null,
  // Whether the page's WebGL draws in software, asked once of a throwaway context.
  $zbDrawsInSoftware__deps: ['$zbSoftwareGl'],
  $zbDrawsInSoftware: function() {
    if (zbSoftwareGl !== null) return zbSoftwareGl;
    zbSoftwareGl = false;
    try {
      var gl = document.createElement('canvas').getContext('webgl');
      var info = gl && gl.getExtension('WEBGL_debug_renderer_info');
      var renderer = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
      zbSoftwareGl = /swiftshader|llvmpipe|softpipe|software|basic render/i.test(renderer);
      var lose = gl && gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    } catch (e) {}
    return zbSoftwareGl;
  },
  emscripten_get_device_pixel_ratio__deps: ['$zbDrawsInSoftware'],
  emscripten_get_device_pixel_ratio: function() {
    var dense = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1;
    if (dense <= 1) return dense;
    if (zbDrawsInSoftware()) return 1;
    var canvas = Module['canvas'];
    var width = canvas ? canvas.clientWidth : 0, height = canvas ? canvas.clientHeight : 0;
    if (!(width > 0 && height > 0)) return dense;
    // The picture's width on the page: the 720 x 1280 picture fitted inside the canvas.
    var pictureWidth = Math.min(width, height * 720 / 1280);
    return Math.max(1, Math.min(dense, 720 / pictureWidth));
  },
});
