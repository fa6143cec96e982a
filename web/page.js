// The page around the program: it switches the PC on after a key or a click, shows the page in
// the canvas, hands the keys to the program, sounds the speaker, and offers to start again
// when the program ends. The program's side of each call is host/web/web_host.cpp.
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

  // What a key down means to the program (KeyAction::Kind in host/window/keyboard.h).
  const NOTHING = 0, KEY = 1, TOGGLE_FULL_SCREEN = 2;
  const MODIFIERS = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight',
                             'AltLeft', 'AltRight']);

  // Hooks for the browser tests and benchmarks: what the page did, and when (performance.now).
  const test = {
    shots: [],     // {copy, clock}: the canvas where a shot was asked for, and the time the
                   // program read last ([year, month, day, hour, minute, second])
    shotPng(k) { return this.shots[k].copy.toDataURL('image/png'); },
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
  const PRINT_LINE_MS = 10000;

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
  const page = {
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
      canvas.width = w;
      canvas.height = h;
      context.fillStyle = '#000';
      context.fillRect(0, 0, w, h);
      layout();
    },
    displayClose() {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
    },
    present(heap, rgba, w, h, x, y, rw, rh) {
      // The program's pixels where they lie in its memory, made anew only when they move.
      if (!pixels || pixels.data.buffer !== heap.buffer || pixels.data.byteOffset !== rgba ||
          pixels.width !== w || pixels.height !== h) {
        pixels = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, w * h * 4), w, h);
      }
      context.putImageData(pixels, 0, 0, x, y, rw, rh);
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
    printed(line) {
      // For a while, as the window's title shows it.
      statusLine.textContent = line;
      screenReader.tell(line);
      clearTimeout(statusTimer);
      statusTimer = setTimeout(() => { statusLine.textContent = ''; }, PRINT_LINE_MS);
    },
    shot(clock) {
      // A copy now, the PNG when the test asks: the program's time goes on meanwhile.
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      copy.getContext('2d').drawImage(canvas, 0, 0);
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

  function tell(text) {
    notice.textContent = text;
    overlay.hidden = false;
  }

  // A module instance for the next start; a program's memory is its own, so that every start
  // begins as the PC does.
  function prepare() {
    next = null;
    createTaxcalc({ page }).then((m) => {
      next = m;
      const first = library === null;
      library = library || m;
      layout();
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
        test.readyAt = performance.now();
      }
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
    next = null;
    state = 'on';
    overlay.hidden = true;
    speaker.offset = null;
    test.taken = 0;
    test.takenAt = [0];
    test.startedAt = performance.now();
    program.callMain([]);
  }

  // The canvas at the largest whole-number scale that keeps the picture near 4:3 (the
  // window host's rule), in device pixels, centred.
  function layout() {
    if (!library || !pageW) return;
    const dpr = window.devicePixelRatio || 1;
    const box = screenBox.getBoundingClientRect();
    const at = library._web_fit(pageW, pageH, Math.floor(box.width * dpr),
                                Math.floor(box.height * dpr)) >> 2;
    const [, , left, top, width, height] = library.HEAP32.subarray(at, at + 6);
    canvas.style.left = `${left / dpr}px`;
    canvas.style.top = `${top / dpr}px`;
    canvas.style.width = `${width / dpr}px`;
    canvas.style.height = `${height / dpr}px`;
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

  document.addEventListener('keydown', (e) => {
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

  function showSound() { soundButton.textContent = speaker.muted ? 'Sound: off' : 'Sound: on'; }
  soundButton.addEventListener('click', () => {
    speaker.setMuted(!speaker.muted);
    showSound();
    soundButton.blur();
  });
  fullButton.addEventListener('click', () => {
    toggleFullScreen();
    fullButton.blur();
  });

  // Offline after the first visit, and installable.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    });
  }

  tell('Loading…');
  prepare();
})();
