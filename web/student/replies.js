// The reply bar: the field where replies are typed or pasted, Send, End
// input, the recall of earlier replies with Up and Down, and the replies
// the program asks for as buttons (the levels of the factor asked for, or
// 0 and 1), which send them at a tap, as if typed, so that a phone needs
// no keyboard.
//
// Owns: the reply field, its form, the reply buttons, the End input
//   button and the question it asks first (whether to end the input,
//   with its two answers), and the history of replies sent.
// Given: whether the program takes replies now (accepting); the replies
//   to offer as buttons (offer).
// Tells: onLines(text), with the whole lines sent (each with its line
//   end), whether typed, recalled or pasted; onEnd(rest) when the
//   input is ended, with any text left in the field, sent without a line
//   end, as Ctrl-D sends it at a terminal.
//
// End input asks first, since the session cannot go on after it: the
// focus goes to Cancel, and back to End input if cancelled (or Escape is
// pressed). Ctrl-D in the field ends the input at once, as at a terminal.

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLInputElement} parts.field
 * @param {HTMLFormElement} parts.form
 * @param {HTMLButtonElement} parts.endButton
 * @param {{group: HTMLElement, yes: HTMLButtonElement, no: HTMLButtonElement}} parts.endAsk
 *   the question End input asks, and its answers: end it, or not
 * @param {HTMLElement} parts.keys
 * @param {() => boolean} parts.accepting
 * @param {(text: string) => void} parts.onLines
 * @param {(rest: string) => void} parts.onEnd
 */
export function ReplyBar({field, form, endButton, endAsk, keys, accepting, onLines, onEnd}) {
  const sendButton = form.querySelector('button');
  if (!sendButton) throw new Error('the reply form has no button');
  // Earlier replies, most recent last; a long paste keeps only the last
  // HISTORY of them.
  const HISTORY = 1000;
  /** @type {string[]} */
  const history = [];
  // Position in history while Up and Down are in use; history.length is
  // the line being written, kept in draft.
  let recall = 0;
  let draft = '';

  /** @param {string} line */
  function remember(line) {
    if (line && history[history.length - 1] !== line) history.push(line);
    if (history.length > 2 * HISTORY) history.splice(0, history.length - HISTORY);
    recall = history.length;
    draft = '';
  }

  // Sends text: one whole line or more, each ending with a line end.
  /** @param {string} text */
  function sendLines(text) {
    // The last HISTORY lines are remembered.
    let start = text.length - 1;
    for (let n = 0; n < HISTORY && start > 0; n++) start = text.lastIndexOf('\n', start - 1);
    for (const line of text.slice(start + 1, -1).split('\n')) remember(line);
    onLines(text);
  }

  form.addEventListener('submit', function (event) {
    event.preventDefault();
    if (!accepting()) return;
    const text = field.value;
    field.value = '';
    sendLines(text + '\n');
    field.focus();
  });

  // A pasted block: every whole line goes at once, as if typed line by
  // line; a last line without a line end stays in the field.
  field.addEventListener('paste', function (event) {
    const pasted = event.clipboardData && event.clipboardData.getData('text/plain');
    if (!pasted || !/[\r\n]/.test(pasted)) return;
    event.preventDefault();
    if (!accepting()) return;
    const before = field.value.slice(0, field.selectionStart ?? 0);
    const after = field.value.slice(field.selectionEnd ?? 0);
    const text = before + pasted.replace(/\r\n?/g, '\n') + after;
    const cut = text.lastIndexOf('\n') + 1;
    sendLines(text.slice(0, cut));
    field.value = text.slice(cut);
    field.setSelectionRange(field.value.length - after.length,
                            field.value.length - after.length);
  });

  field.addEventListener('keydown', function (event) {
    if (event.isComposing) return;
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      const next = recall + (event.key === 'ArrowUp' ? -1 : 1);
      if (next < 0 || next > history.length) return;
      event.preventDefault();
      if (recall === history.length) draft = field.value;
      recall = next;
      field.value = recall === history.length ? draft : history[recall];
      field.setSelectionRange(field.value.length, field.value.length);
    } else if (event.key === 'd' && event.ctrlKey && !event.altKey &&
               !event.metaKey && !event.shiftKey) {
      // Ctrl-D, as at a terminal.
      event.preventDefault();
      endInput();
    }
  });

  function endInput() {
    endAsk.group.hidden = true;
    if (!accepting()) return;
    const rest = field.value;
    field.value = '';
    onEnd(rest);
  }
  endButton.addEventListener('click', function () {
    if (!accepting()) return;
    endAsk.group.hidden = false;
    endAsk.no.focus({preventScroll: true});
    endAsk.group.scrollIntoView({block: 'nearest'});
  });
  function keepInput() {
    endAsk.group.hidden = true;
    endButton.focus();
  }
  endAsk.yes.addEventListener('click', endInput);
  endAsk.no.addEventListener('click', keepInput);
  endAsk.group.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') keepInput();
  });

  // A reply button sends its reply as a line; the field is left as it is.
  keys.addEventListener('click', function (event) {
    const key = event.target instanceof Element ? event.target.closest('button') : null;
    if (!key || !accepting()) return;
    const reply = key.dataset.reply;
    if (reply !== undefined) sendLines(reply + '\n');
  });

  /**
   * Offers replies as buttons, under a name for the group: each with the
   * reply it sends and its text (as '1 yes'); none hides them. The
   * buttons are kept from one question to the next, so that one focused
   * stays focused.
   * @param {string} name
   * @param {{reply: string, text: string}[]} replies
   */
  this.offer = function (name, replies) {
    while (keys.children.length < replies.length) {
      const key = document.createElement('button');
      key.type = 'button';
      keys.appendChild(key);
    }
    Array.from(keys.children).forEach(function (child, i) {
      const key = /** @type {HTMLButtonElement} */ (child);
      key.hidden = i >= replies.length;
      if (key.hidden) return;
      key.dataset.reply = replies[i].reply;
      key.textContent = replies[i].text;
    });
    keys.setAttribute('aria-label', name);
    keys.hidden = replies.length === 0;
  };

  /** @param {boolean} enabled */
  this.setEnabled = function (enabled) {
    field.disabled = !enabled;
    sendButton.disabled = !enabled;
    endButton.disabled = !enabled;
    if (!enabled) {
      keys.hidden = true;
      endAsk.group.hidden = true;
    }
  };

  // Empties the field for a new session; the history stays.
  this.clear = function () {
    endAsk.group.hidden = true;
    recall = history.length;
    draft = '';
    field.value = '';
  };

  // Focuses the field without scrolling: the page keeps it in view itself.
  this.focus = () => field.focus({preventScroll: true});
}
