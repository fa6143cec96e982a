// The page around the program: it switches the PC on after a key, a click or a tap, shows the
// page in the canvas at a scale that fits any window, hands the keys to the program (from the
// keyboard, the on-screen keys, the typing box and pastes), sounds the speaker, keeps the
// settings chosen in its bar, asks before leaving loses work, and offers to start again when
// the program ends. The program's side of each call is host/web/web_host.cpp.
'use strict';

(() => {
  const screenBox = document.getElementById('screen');
  const canvas = document.getElementById('page');
  // Desynchronized: the canvas's changes reach the screen without a frame of the page's
  // compositor, which costs the tab most of its CPU while the menu's clock ticks.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const overlay = document.getElementById('overlay');
  const notice = document.getElementById('notice');
  const statusLine = document.getElementById('status');
  const soundButton = document.getElementById('sound');
  const fullButton = document.getElementById('full');
  const screenReader = window.taxcalcScreenReader; // web/screen_reader.js
  const bar = document.getElementById('bar');
  const keysPanel = document.getElementById('keys');
  const typing = document.getElementById('typing');
  const altKey = document.getElementById('alt');
  const settingsButton = document.getElementById('open-settings');
  const settingsForm = document.getElementById('settings');
  // The page's picture of the program's page, when the canvas shows it scaled up (see layout).
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d', { alpha: false });

  // What a key down means to the program (KeyAction::Kind in host/window/keyboard.h).
  const NOTHING = 0, KEY = 1, TOGGLE_FULL_SCREEN = 2;
  // The browser's names of keys as the key scripts name them, for keys that come without
  // their place on the keyboard.
  const NAMED_KEYS = { Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab', Escape: 'Esc',
                       ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
                       Home: 'Home', End: 'End', Delete: 'Del' };
  const MODIFIERS = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
                             'AltLeft', 'AltRight']);

  // Hooks for the browser tests and benchmarks: what the page did, and when (performance.now).
  const test = {
    shots: [],     // {copy, clock}: the canvas where a shot was asked for, and the time the
                   // program read last ([year, month, day, hour, minute, second])
    shotPng(k) { return this.shots[k].copy.toDataURL('image/png'); },
    picturePng() { return picture().toDataURL('image/png'); }, // the page, 1:1
    get pageSize() { return [pageW, pageH]; },
    view: null,    // the canvas's layout: {smoothed, upX, upY} and its place in device pixels
    workOnScreen() { return state === 'on' && !!program && program._web_work_on_screen() === 1; },
    tones: [],     // {t, f}: each speaker change as scheduled, f = 0 for silence
    downloads: [], // the names of the PDFs the page gave the browser to download
    taken: 0,      // keys the program has read
    takenAt: [0],  // when it read each
    readyAt: null,     // the program loaded, the PC ready to be switched on
    startedAt: null, firstFrameAt: null,
    presentedAt: null, // the last time the canvas changed
    waiters: [],
    whenTaken(n) {
      if (this.taken >= n) return Promise.resolve(this.takenAt[n]);
      return new Promise((resolve) => this.waiters.push({ n, resolve }));
    },
    armShot(afterKeys) { const m = program || next; if (m) m._web_test_arm_shot(afterKeys); },
    async shotAt(time) {
      while (performance.now() < time) {
        await new Promise((r) => setTimeout(r, time - performance.now()));
      }
      if (program) program._web_test_shot_now();
    },
    state() { return state; },
  };
  window.taxcalcTest = test;
  const TONE_LOG_LIMIT = 10000;

  let state = 'loading'; // loading, off, starting, on, ended, wrong
  let program = null;    // the module of the program that runs
  let next = null;       // a module made ready for the next start
  let library = null;    // any module, for its layout rules
  let pageW = 0, pageH = 0;
  let wake = null;       // ends a key read's sleep
  let statusTimer = null;
  let pixels = null;     // the program's page as ImageData
  let ticket = null;     // the running program's: dead once the page has stopped it
  let upX = 1, upY = 1;  // the canvas's pixels per page pixel
  const PRINT_LINE_MS = 10000;
  const SETTINGS_KEY = 'taxcalc-settings';
  // The settings the page's control offers, each with its values, the default first.
  const CHOICES = { edition: ['a', 'b'], display: ['vga', 'hercules'], paper: ['a4', 'letter'],
                    sound: ['on', 'off'] };

  // A sleep that a message ends at once: timers of 0 ms are held back to 4 ms.
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => { const r = yielded.shift(); if (r) r(); };

  // The speaker: a square wave through a gain that rises and falls in 2 ms, so that starting
  // and stopping make no click. Each change is placed at the audio clock's moment of the
  // time it stands for, a fixed lead ahead, so that tones last as long as the program held
  // them. After a second of silence the sound device is suspended: a running one renders
  // silence all the while, at a cost of about 2 % of a core.
  const speaker = {
    VOLUME: 0.18,
    RAMP_S: 0.002,
    LEAD_S: 0.05,
    REST_MS: 1000,
    audio: null, wave: null, gain: null, master: null,
    offset: null,        // audio time minus page time, in s, for the tones of one run
    lastAt: 0, level: 0, // the last change's audio time, and the level the gain goes to
    muted: false,
    resting: false,      // suspended by the page, to be resumed at the next tone
    waking: false,       // resumed, not yet running
    restTimer: null,
    start() {
      if (this.audio || this.muted) return;
      const Audio = window.AudioContext || window.webkitAudioContext;
      if (!Audio) return;
      this.audio = new Audio();
      this.wave = this.audio.createOscillator();
      this.wave.type = 'square';
      this.gain = this.audio.createGain();
      this.gain.gain.value = 0;
      this.master = this.audio.createGain();
      this.wave.connect(this.gain).connect(this.master).connect(this.audio.destination);
      this.wave.start();
      this.restSoon();
    },
    restSoon() {
      clearTimeout(this.restTimer);
      this.restTimer = setTimeout(() => {
        if (this.level !== 0 || !this.audio || this.audio.state !== 'running') return;
        this.resting = true;
        this.audio.suspend();
      }, this.REST_MS);
    },
    setMuted(muted) {
      this.muted = muted;
      if (!muted) this.start();
      if (this.master) this.master.gain.value = muted ? 0 : 1;
    },
    change(atMs, freq) {
      const a = this.audio;
      if (a && this.resting && freq > 0) {
        // Its clock stood still meanwhile: the tones take their place on it anew. Until it
        // runs they are placed on the clock where it stands, and keep their lengths.
        this.resting = false;
        this.offset = null;
        this.waking = true;
        a.resume().finally(() => { this.waking = false; });
      }
      // No sound device, one the browser holds back or one at rest: the change is only noted.
      if (!a || this.resting || (a.state !== 'running' && !this.waking)) {
        logTone(atMs, freq);
        return;
      }
      const now = this.audio.currentTime;
      // While the speaker is silent the tones may take their place on the audio clock anew:
      // after a second of silence, so that the two clocks never drift apart, and whenever a
      // change would come too late (the audio clock moves in steps, a large one as it
      // starts), so that no tone is ever cut or stretched.
      if (this.offset === null || (this.level === 0 &&
          (now - this.lastAt > 1 || atMs / 1000 + this.offset < now))) {
        this.offset = now + this.LEAD_S - atMs / 1000;
      }
      const at = Math.max(atMs / 1000 + this.offset, now);
      const g = this.gain.gain;
      const target = freq > 0 ? this.VOLUME : 0;
      if (target !== this.level) {
        // From the level the gain has then, even within the ramp of the last change.
        if (g.cancelAndHoldAtTime) {
          g.cancelAndHoldAtTime(at);
        } else {
          const into = Math.min(1, (at - this.lastAt) / this.RAMP_S);
          g.cancelScheduledValues(at);
          g.setValueAtTime(this.level * into + (this.VOLUME - this.level) * (1 - into), at);
        }
        g.linearRampToValueAtTime(target, at + this.RAMP_S);
        this.level = target;
      }
      if (freq > 0) this.wave.frequency.setValueAtTime(freq, at);
      this.lastAt = at;
      logTone((at - this.offset) * 1000, freq);
      if (freq === 0) this.restSoon();
      else clearTimeout(this.restTimer);
    },
  };

  function logTone(t, f) {
    if (test.tones.length < TONE_LOG_LIMIT) test.tones.push({ t, f });
  }

  // The calls the program makes (Module.page).
  const calls = {
    query() { return startQuery(); },
    sleep(ms, wakeOnKey) {
      return new Promise((resolve) => {
        let timer = null;
        const done = () => {
          if (timer !== null) clearTimeout(timer);
          if (wake === done) wake = null;
          resolve();
        };
        if (wakeOnKey) wake = done;
        if (ms === 0) {
          yielded.push(done);
          channel.port2.postMessage(0);
        } else if (ms > 0) {
          timer = setTimeout(done, ms);
        }
      });
    },
    displayOpen(w, h) {
      pageW = w;
      pageH = h;
      source.width = w;
      source.height = h;
      upX = upY = 0; // the canvas is made anew by layout
      layout();
    },
    displayClose() {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      sourceContext.fillStyle = '#000';
      sourceContext.fillRect(0, 0, source.width, source.height);
    },
    present(heap, rgba, w, h, x, y, rw, rh) {
      // The program's pixels where they lie in its memory, made anew only when they move.
      if (!pixels || pixels.data.buffer !== heap.buffer || pixels.data.byteOffset !== rgba ||
          pixels.width !== w || pixels.height !== h) {
        pixels = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, w * h * 4), w, h);
      }
      if (upX === 1 && upY === 1) {
        context.putImageData(pixels, 0, 0, x, y, rw, rh);
      } else {
        sourceContext.putImageData(pixels, 0, 0, x, y, rw, rh);
        context.drawImage(source, x, y, rw, rh, x * upX, y * upY, rw * upX, rh * upY);
      }
      test.presentedAt = performance.now();
      if (test.firstFrameAt === null) test.firstFrameAt = test.presentedAt;
    },
    tone(atMs, freq) { speaker.change(atMs, freq); },
    screenText(lines, told) { screenReader.update(lines, told); },
    keyTaken(n) {
      test.taken = n;
      test.takenAt[n] = performance.now();
      test.waiters = test.waiters.filter((w) => {
        if (w.n > n) return true;
        w.resolve(test.takenAt[w.n]);
        return false;
      });
    },
    download(bytes, name) {
      const url = URL.createObjectURL(new Blob([bytes], { type: 'application/pdf' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      // Long enough for the browser to have taken the file.
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      test.downloads.push(name);
    },
    printed(line) { say(line); },
    shot(clock) {
      // A copy now, the PNG when the test asks: the program's time goes on meanwhile.
      const copy = document.createElement('canvas');
      copy.width = pageW;
      copy.height = pageH;
      copy.getContext('2d').drawImage(picture(), 0, 0);
      test.shots.push({ copy, clock });
    },
    ended(code, message) {
      state = 'ended';
      screenReader.update('', '');
      program = null;
      pixels = null;
      wake = null;
      const why = message ? message + '. ' : code !== 0 ? `It ended with exit code ${code}. ` : '';
      tell(`The PC is switched off. ${why}Press a key or click to switch it on again.`);
      prepare();
    },
  };

  // A program's calls while it runs; none once the page has stopped it, whose sleep then lasts
  // for good.
  function callsFor(t) {
    const forwarded = {};
    for (const [name, f] of Object.entries(calls)) {
      forwarded[name] = (...args) => {
        if (t.live) return f(...args);
        return name === 'sleep' ? new Promise(() => {}) : undefined;
      };
    }
    return forwarded;
  }

  // The page as the program drew it, one canvas pixel a page pixel.
  function picture() { return upX === 1 && upY === 1 ? canvas : source; }

  // A line in the bar for a while, as the window's title shows the printer's.
  // A line in the bar for a while (as the window's title shows a print's), read out too.
  function say(line) {
    statusLine.textContent = line;
    screenReader.tell(line);
    clearTimeout(statusTimer);
    statusTimer = setTimeout(() => { statusLine.textContent = ''; }, PRINT_LINE_MS);
  }

  function tell(text) {
    notice.textContent = text;
    overlay.hidden = false;
  }

  // A module instance for the next start; a program's memory is its own, so that every start
  // begins as the PC does.
  // fresh: the first module, or one after new settings, whose settings the page reads.
  function prepare(fresh = false) {
    next = null;
    const t = { live: true };
    createTaxcalc({ page: callsFor(t) }).then((m) => {
      if (!t.live) return; // the settings changed meanwhile
      m.ticket = t;
      next = m;
      const first = library === null || fresh;
      library = library || m;
      if (first) {
        const wrong = m.UTF8ToString(m._web_settings_error());
        if (wrong) {
          state = 'wrong';
          tell(`This address asks for what the PC cannot do: ${wrong}.`);
          return;
        }
        // A click while loading may have made the sound device already.
        speaker.muted = !m._web_sound();
        if (speaker.master) speaker.master.gain.value = speaker.muted ? 0 : 1;
        showSound();
        const asked = m._web_on_screen_keys();
        keysPanel.hidden = asked === -1 ? !coarsePointer() : asked === 0;
        if (test.readyAt === null) test.readyAt = performance.now();
      }
      layout();
      if (state === 'starting') {
        start();
      } else if (state === 'loading') {
        state = 'off';
        tell('Press a key or click to switch the PC on.');
      }
    }, (e) => {
      state = 'wrong';
      tell(`The program cannot be loaded here: ${e}`);
    });
  }

  function switchOn() {
    if (state === 'off' || state === 'ended') {
      if (next) start();
      else state = 'starting';
    } else if (state === 'loading') {
      state = 'starting';
    }
    // Browsers let a page make sound only from a key or a click.
    speaker.start();
  }

  function start() {
    program = next;
    ticket = program.ticket;
    next = null;
    state = 'on';
    overlay.hidden = true;
    speaker.offset = null;
    test.taken = 0;
    test.takenAt = [0];
    test.startedAt = performance.now();
    program.callMain([]);
  }

  // The canvas in the screen's box by the rule of fit_page_view (host/window/page_scaling.h):
  // a whole-number scale with sharp pixels where it fills enough of the box, else the largest
  // 4:3 picture, the page scaled up by whole numbers in the canvas and smoothed from there to
  // the picture's size by the browser. Sizes in device pixels, centred.
  function layout() {
    if (!library || !pageW) return;
    const dpr = window.devicePixelRatio || 1;
    const box = screenBox.getBoundingClientRect();
    const at = library._web_fit(pageW, pageH, Math.floor(box.width * dpr),
                                Math.floor(box.height * dpr)) >> 2;
    const [smoothed, ux, uy, left, top, width, height] = library.HEAP32.subarray(at, at + 7);
    // A whole-number scale is the browser's to make: the canvas holds the page once.
    const [wantX, wantY] = smoothed ? [ux, uy] : [1, 1];
    if (wantX !== upX || wantY !== upY) {
      const was = picture();
      if (was === canvas && upX > 0) sourceContext.drawImage(canvas, 0, 0); // keep what shows
      upX = wantX;
      upY = wantY;
      canvas.width = pageW * upX;
      canvas.height = pageH * upY;
      context.imageSmoothingEnabled = false;
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      if (picture() === source || was === source) {
        context.drawImage(source, 0, 0, canvas.width, canvas.height);
      }
    }
    canvas.classList.toggle('smoothed', smoothed === 1);
    canvas.style.left = `${left / dpr}px`;
    canvas.style.top = `${top / dpr}px`;
    canvas.style.width = `${width / dpr}px`;
    canvas.style.height = `${height / dpr}px`;
    test.view = { smoothed: smoothed === 1, upX: ux, upY: uy, left, top, width, height };
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!screenBox.requestFullscreen) return;
    screenBox.requestFullscreen().then(() => {
      // In full screen the browser can leave keys such as Esc and Ctrl+W to the page.
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock().catch(() => {});
    }, () => {});
  }

  function writeCode(code) {
    const at = program._web_key_code();
    program.stringToUTF8(code, at, 32);
  }

  // The page's own keys, which never reach the program: Alt+Enter full screen, Alt+S the
  // sound, F10 to the bar's controls. True when the event was one.
  function pageKey(e) {
    if (e.altKey && !e.ctrlKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      if (!e.repeat) toggleFullScreen();
    } else if (e.altKey && !e.ctrlKey && e.code === 'KeyS') {
      if (!e.repeat) toggleSound();
    } else if (e.code === 'F10' && !e.altKey && !e.ctrlKey) {
      settingsButton.focus();
    } else {
      return false;
    }
    e.preventDefault();
    return true;
  }

  // Whether the event is for one of the page's own controls rather than the PC.
  function forControls(e) {
    const t = e.target;
    return t instanceof Element && (bar.contains(t) || settingsForm.contains(t));
  }

  document.addEventListener('keydown', (e) => {
    if (pageKey(e)) return;
    if (forControls(e)) {
      // Tab, Enter, Space and the arrows work the controls; Esc goes back to the PC.
      if (e.code === 'Escape') {
        e.preventDefault();
        if (!settingsForm.hidden) closeSettings();
        else e.target.blur();
      }
      return;
    }
    // Ctrl+V is the browser's paste, which types what it pastes.
    if (e.ctrlKey && !e.altKey && e.code === 'KeyV') return;
    // In the typing box, characters come as its input; other keys go to the PC. A device's
    // own keyboard may name a key without its place (no code): it is typed by its name.
    if (e.target === typing && (e.isComposing || e.keyCode === 229 ||
        (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey))) return;
    if (e.target === typing && !e.code && NAMED_KEYS[e.key]) {
      e.preventDefault();
      typeKey(NAMED_KEYS[e.key]);
      return;
    }
    if (state === 'on') {
      writeCode(e.code);
      const action = program._web_key_down(e.repeat ? 1 : 0, e.getModifierState('NumLock') ? 1 : 0,
                                           e.getModifierState('CapsLock') ? 1 : 0);
      if (action !== NOTHING || MODIFIERS.has(e.code)) e.preventDefault();
      if (action === KEY && wake) wake();
      if (action === TOGGLE_FULL_SCREEN) toggleFullScreen();
      return;
    }
    // The key that switches the PC on goes no further; one held down switches nothing.
    if (e.repeat || MODIFIERS.has(e.code) || state === 'wrong') return;
    e.preventDefault();
    switchOn();
  });
  document.addEventListener('keyup', (e) => {
    if (state !== 'on') return;
    writeCode(e.code);
    program._web_key_up();
    // Alt alone would otherwise take the browser to its menu.
    if (MODIFIERS.has(e.code)) e.preventDefault();
  });
  window.addEventListener('blur', () => { if (program) program._web_focus_lost(); });
  overlay.addEventListener('click', () => { if (state !== 'wrong') switchOn(); });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
    layout();
  });

  // Keys the page types, named as the key scripts name them: the program reads each after the
  // ones before, at its own pace. A tap while the PC is off switches it on, as a key does.
  function typeKey(name) {
    if (state !== 'on') {
      if (state !== 'wrong') switchOn();
      return true;
    }
    writeCode(name);
    const known = program._web_type_key() === 1;
    if (known && wake) wake();
    return known;
  }

  function setAlt(on) { altKey.setAttribute('aria-pressed', on ? 'true' : 'false'); }
  const altHeld = () => altKey.getAttribute('aria-pressed') === 'true';

  // Text as the keys that type it on a US keyboard; a sticky Alt makes the next letter an Alt
  // letter. Characters no key types are left out, and the bar says how many.
  function typeText(text) {
    if (state !== 'on') return;
    let left = 0;
    const chars = [...text.replace(/\r\n?/g, '\n')];
    for (const c of chars) {
      let name = null;
      if (c === '\n') name = 'Enter';
      else if (c === '\t') name = 'Tab';
      else if (c === ' ') name = 'Space';
      else if (c >= '!' && c <= '~') name = c;
      if (name && altHeld()) {
        setAlt(false);
        if (/^[a-z]$/i.test(c)) name = `Alt+${c.toUpperCase()}`;
      }
      if (!name || !typeKey(name)) ++left;
    }
    if (left > 0) {
      say(`${left} character${left === 1 ? '' : 's'} left out: a US keyboard cannot type ` +
          `${left === 1 ? 'it' : 'them'}.`);
    }
  }

  // The on-screen keys.
  function coarsePointer() { return window.matchMedia('(pointer: coarse)').matches; }
  keysPanel.addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('button') : null;
    if (!b) return;
    if (b === altKey) {
      setAlt(!altHeld());
    } else if (b.id === 'call-keyboard') {
      typing.focus(); // the device's own keyboard comes up for a text box
    } else if (b.dataset.key) {
      setAlt(false); // Alt goes with letters only
      typeKey(b.dataset.key);
    }
  });
  // A tap keeps the focus where it was, so that the device's keyboard stays up.
  keysPanel.addEventListener('mousedown', (e) => {
    if (e.target !== typing) e.preventDefault();
  });

  // The typing box: what the device's keyboard types into it (its letters, its suggestions, a
  // paste) goes to the PC, and the box stays empty. Text being composed waits for its end.
  typing.addEventListener('beforeinput', (e) => {
    if (e.inputType === 'deleteContentBackward') {
      e.preventDefault();
      typeKey('Backspace');
    } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      e.preventDefault();
      typeKey('Enter');
    }
  });
  function takeTyped() {
    const text = typing.value;
    typing.value = '';
    if (text) typeText(text);
  }
  typing.addEventListener('input', (e) => { if (!e.isComposing) takeTyped(); });
  typing.addEventListener('compositionend', takeTyped);

  // A paste anywhere but the settings types the text (in the typing box, as its input). The
  // event's target is where the page's selection lies, which may be any text; the focus says
  // where the paste goes.
  document.addEventListener('paste', (e) => {
    const at = document.activeElement;
    if (at === typing || forControls({ target: at }) || !e.clipboardData) return;
    e.preventDefault();
    typeText(e.clipboardData.getData('text/plain'));
  });

  // Leaving or reloading asks first while leaving would lose work.
  window.addEventListener('beforeunload', (e) => {
    if (!test.workOnScreen()) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // The bar's controls: clicked, the PC keeps the keys; from the keyboard, they keep the focus.
  function showSound() { soundButton.textContent = speaker.muted ? 'Sound: off' : 'Sound: on'; }
  function toggleSound() {
    speaker.setMuted(!speaker.muted);
    showSound();
  }
  function fromPointer(e, button) { if (e.detail > 0) button.blur(); }
  soundButton.addEventListener('click', (e) => {
    toggleSound();
    fromPointer(e, soundButton);
  });
  fullButton.addEventListener('click', (e) => {
    toggleFullScreen();
    fromPointer(e, fullButton);
  });

  // The settings control: the chosen settings are kept in the browser and the PC restarts
  // with them. A setting the address names wins at the next start; a choice made here takes
  // it out of the address, so that the choice holds.
  function keptSettings() {
    let kept = {};
    try {
      kept = JSON.parse(localStorage.getItem(SETTINGS_KEY) || '{}') || {};
    } catch (err) {
      kept = {};
    }
    const out = {};
    for (const [name, values] of Object.entries(CHOICES)) {
      if (values.includes(kept[name])) out[name] = kept[name];
    }
    return out;
  }
  function addressParts() { return location.search.replace(/^\?/, '').split('&').filter(Boolean); }
  function partName(part) {
    const raw = part.split('=')[0].replace(/\+/g, ' ');
    try {
      return decodeURIComponent(raw);
    } catch (err) {
      return raw;
    }
  }
  // The settings for the program: the kept ones the address does not name, then the address.
  function startQuery() {
    const parts = addressParts();
    const named = new Set(parts.map(partName));
    const kept = Object.entries(keptSettings()).filter(([name]) => !named.has(name))
      .map(([name, value]) => `${name}=${value}`);
    return '?' + [...kept, ...parts].join('&');
  }
  // What the program starts with now, for the control to show.
  function settingsNow() {
    const now = { edition: 'a', display: 'vga', paper: 'a4', sound: 'on', ...keptSettings() };
    for (const part of addressParts()) {
      const name = partName(part);
      const value = (part.split('=')[1] || '').toLowerCase();
      if (CHOICES[name] && CHOICES[name].includes(value)) now[name] = value;
    }
    return now;
  }
  function openSettings() {
    const now = settingsNow();
    for (const name of Object.keys(CHOICES)) settingsForm.elements[name].value = now[name];
    settingsForm.hidden = false;
    settingsButton.setAttribute('aria-expanded', 'true');
    settingsForm.elements.edition.focus();
  }
  function closeSettings() {
    settingsForm.hidden = true;
    settingsButton.setAttribute('aria-expanded', 'false');
    settingsButton.focus();
  }
  settingsButton.addEventListener('click', (e) => {
    if (settingsForm.hidden) openSettings();
    else closeSettings();
    if (e.detail > 0 && settingsForm.hidden) settingsButton.blur();
  });
  document.getElementById('settings-cancel').addEventListener('click', closeSettings);
  settingsForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const chosen = {};
    for (const name of Object.keys(CHOICES)) chosen[name] = settingsForm.elements[name].value;
    try {
      localStorage.setItem(SETTINGS_KEY, JSON.stringify(chosen));
    } catch (err) {
      say('The browser keeps no settings here: they hold until the page closes.');
    }
    const rest = addressParts().filter((part) => !CHOICES[partName(part)]);
    history.replaceState(null, '', location.pathname + (rest.length ? '?' + rest.join('&') : ''));
    settingsForm.hidden = true;
    settingsButton.setAttribute('aria-expanded', 'false');
    settingsButton.blur();
    restart();
  });

  // Stops the program that runs, if any, and starts a new PC with the settings as they are.
  function restart() {
    if (ticket) ticket.live = false;
    if (next && next.ticket) next.ticket.live = false;
    if (program) speaker.change(performance.now(), 0);
    program = null;
    next = null;
    ticket = null;
    pixels = null;
    wake = null;
    state = 'starting';
    tell('Restarting…');
    prepare(true);
  }

  // Offline after the first visit, and installable.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    });
  }

  tell('Loading…');
  prepare();
})();
