// Standard output and error of the instructor's page's program: what it
// writes reaches the page through Module.onWrite, whole (see
// class-program.js). It reads no standard input: the page hands it files.

mergeInto(LibraryManager.library, {
  fd_read: function (fd, iov, iovcnt, pnum) {
    HEAP32[pnum >> 2] = 0;
    return 8;  // EBADF
  },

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
