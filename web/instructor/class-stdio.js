// Standard input of the instructor's page's program: it reads none, as the
// page hands it files. What it writes goes as write.js hands it on.

mergeInto(LibraryManager.library, {
  fd_read: function (fd, iov, iovcnt, pnum) {
    HEAP32[pnum >> 2] = 0;
    return 8;  // EBADF
  },
});
