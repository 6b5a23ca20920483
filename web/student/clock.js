// The calendar clock of the simulator in the page. The page chooses each
// session's clock second (Module.clockSecond): the device's clock when the
// session starts, or the second a link pins. The program reads it once, to
// seed its noise; like the system's time() here, it keeps the low 32 bits
// of the count, which is all the seed takes.

mergeInto(LibraryManager.library, {
  time__sig: 'ii',
  time: function (ptr) {
    var second = Module['clockSecond'] | 0;
    if (ptr) HEAP32[ptr >> 2] = second;
    return second;
  },
});
