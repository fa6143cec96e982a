// What a screen reader is given of the PC's screen: the canvas as a named picture, the screen
// as text in a region beside it that only readers see, and a live region that tells notices,
// dialogs, the chosen menu item and the printer's line as they come. The program sends the
// text (host/web/web_host.cpp) only when it changed, once a frame at most.
'use strict';

window.taxcalcScreenReader = (() => {
  const canvas = document.getElementById('page');
  const text = document.getElementById('screen-text');
  const told = document.getElementById('told');
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', "The PC's screen; its text follows");

  // One paragraph a row of the screen, one group a panel (an empty line between panels).
  function show(lines) {
    const groups = [];
    let group = null;
    for (const line of lines.split('\n')) {
      if (!line) {
        group = null;
        continue;
      }
      if (!group) {
        group = document.createElement('div');
        groups.push(group);
      }
      const p = document.createElement('p');
      p.textContent = line;
      group.appendChild(p);
    }
    text.replaceChildren(...groups);
  }

  // A new paragraph each time, so that the same words told again are read again; those told
  // within one task are added together, since a reader reads only what a task leaves.
  let adding = false;
  function tell(words) {
    const p = document.createElement('p');
    p.textContent = words.replace(/\n+$/, '').replace(/\n/g, '. ');
    if (adding) {
      told.appendChild(p);
      return;
    }
    told.replaceChildren(p);
    adding = true;
    setTimeout(() => { adding = false; }, 0);
  }

  return {
    // lines: the screen's text, or null when it is as it was; words: what to tell now, or ''.
    update(lines, words) {
      if (lines !== null) show(lines);
      if (words) tell(words);
    },
    tell,
    // The screen's text as the page shows it to readers, for the tests.
    text() { return text.innerText; },
  };
})();
