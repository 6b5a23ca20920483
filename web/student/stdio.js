// Standard input of the simulator in the page. The program's reads reach
// the page through Module.onRead (see page.js); a read with no reply
// waiting suspends the program (Asyncify) until the page has one, so that
// the tab never freezes. What it writes goes as write.js hands it on.

mergeInto(LibraryManager.library, {
  // Reads the next piece of input into the buffers at iov. The page calls
  // back with bytes (at most the room given), or with none at the end of
  // the input. A callback made at once continues without suspending.
  fd_read__deps: ['$Asyncify'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    if (fd !== 0) {
      HEAP32[pnum >> 2] = 0;
      return 8;  // EBADF: the program reads its standard input only.
    }
    return Asyncify.handleSleep(function (wakeUp) {
      var room = 0;
      for (var i = 0; i < iovcnt; i++) room += HEAPU32[(iov + 8 * i + 4) >> 2];
      Module['onRead'](room, function (bytes) {
        var done = 0;
        for (var i = 0; i < iovcnt && done < bytes.length; i++) {
          var base = HEAPU32[(iov + 8 * i) >> 2];
          var length = HEAPU32[(iov + 8 * i + 4) >> 2];
          var part = bytes.subarray(done, done + length);
          HEAPU8.set(part, base);
          done += part.length;
        }
        HEAP32[pnum >> 2] = done;
        wakeUp(0);
      });
    });
  },
});
