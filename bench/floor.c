/* floor TRANSCRIPT < replies > output
 *
 * The least work a program can do to hold doe-sim's benchmark session: it
 * makes exactly the write calls that doe-sim makes, with the same bytes,
 * and reads the same piped replies, but computes nothing. The bytes come
 * from TRANSCRIPT, doe-sim's own output for the same replies in the same
 * clock second, read in large blocks.
 *
 * doe-sim hands each line to the system as it ends. A question's text ends
 * in a newline and is followed by one more, and both go out together; so a
 * write ends after every newline except one that follows a '?'. (The
 * benchmark's session has prompts, results and questions only.) After a
 * prompt or a question, doe-sim reads a reply: the floor takes one word of
 * the replies, reading them in blocks as a stream would.
 */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1 << 20, kReplyBlock = 1 << 16 };

static char transcript[kBlock];
static char replies[kReplyBlock];
static size_t reply_at, reply_end;
static int replies_ended;

/* Takes one word of the replies, if there is one. */
static void TakeReply(void) {
  int in_word = 0;
  for (;;) {
    if (reply_at == reply_end) {
      if (replies_ended) return;
      ssize_t n = read(0, replies, sizeof replies);
      if (n <= 0) {
        replies_ended = 1;
        return;
      }
      reply_at = 0;
      reply_end = (size_t)n;
    }
    char c = replies[reply_at];
    int space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (in_word && space) return;
    if (!space) in_word = 1;
    reply_at++;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor TRANSCRIPT < replies > output\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 2;
  }
  size_t have = 0; /* bytes of transcript[] not yet written */
  for (;;) {
    ssize_t n = read(fd, transcript + have, sizeof transcript - have);
    if (n < 0) {
      perror(argv[1]);
      return 2;
    }
    have += (size_t)n;
    size_t start = 0;
    char* end = transcript + have;
    for (char* nl = memchr(transcript, '\n', have); nl != NULL;
         nl = memchr(nl + 1, '\n', (size_t)(end - nl - 1))) {
      size_t i = (size_t)(nl - transcript);
      if (i > 0 && transcript[i - 1] == '?') continue;
      if (write(1, transcript + start, i + 1 - start) != (ssize_t)(i + 1 - start)) return 1;
      /* A prompt ends in ":\t\n", a question in "?\n\n". */
      int waits = i >= 2 && ((transcript[i - 1] == '\n' && transcript[i - 2] == '?') ||
                             (transcript[i - 1] == '\t' && transcript[i - 2] == ':'));
      if (waits) TakeReply();
      start = i + 1;
      if (nl + 1 == end) break;
    }
    if (n == 0) {
      if (start < have && write(1, transcript + start, have - start) < 0) return 1;
      return 0;
    }
    memmove(transcript, transcript + start, have - start);
    have -= start;
  }
}
