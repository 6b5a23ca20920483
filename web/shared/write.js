// Standard output and error of the programs in the pages: what a program
// writes on standard output (fd 1) or standard error (fd 2) is handed to
// its page, whole, through Module.onWrite (see program.js and
// class-program.js).

mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    var done = 0;
    for (var i = 0; i < iovcnt; i++) {
      var base = HEAPU32[(iov + 8 * i) >> 2];
      var length = HEAPU32[(iov + 8 * i + 4) >> 2];
      if (length) Module['onWrite'](fd, HEAPU8.slice(base, base + length));
      done += length;
    }
    HEAP32[pnum >> 2] = done;
    return 0;
  },
});
