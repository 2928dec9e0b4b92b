// The calculator board in the browser: draws the state the board's thread
// sends, and sends the keys, knobs and pace the person asks for.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const SEGMENTS = 'abcdefg';

  let socket = null;
  let state = null;
  let sent = 0;
  let answered = 0;
  let lastSeq = 0;
  let keypadBuilt = false;
  const mouseHeld = new Set();
  const sound = { context: null, oscillator: null, gain: null };

  function connect() {
    socket = new WebSocket(`ws://${location.host}/ws`);
    socket.onopen = () => { sent = 0; answered = 0; };
    socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.type === 'state') {
        state = message;
        render();
      } else if (message.type === 'ack') {
        answered += 1;
        lastSeq = Math.max(lastSeq, message.seq);
      } else if (message.type === 'error') {
        answered += 1;
        note(message.text);
      }
    };
    socket.onclose = () => {
      $('runstate').textContent = 'disconnected: retrying';
      mouseHeld.clear();
      setTimeout(connect, 1000);
    };
  }

  function send(text) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    socket.send(text);
    sent += 1;
    return true;
  }

  // A refusal from the server shows for a few seconds beside the board's own notes.
  let refusal = '';
  let refusalUntil = 0;
  function note(text) {
    refusal = text;
    refusalUntil = Date.now() + 3000;
    if (state) render();
  }

  // ---- drawing ----

  function render() {
    const s = state;
    $('target').textContent = `(${s.target})`;
    $('time').textContent = `t ${(s.now / 1e6).toFixed(3)} s`;
    $('pace').textContent = s.paused || s.measured <= 0 ? s.speed
      : `${s.speed} (${s.measured < 100 ? s.measured.toFixed(2) : s.measured.toFixed(0)}x)`;
    const runstate = s.halt ? 'HALTED' : s.paused ? 'PAUSED' : 'running';
    $('runstate').textContent = runstate;
    $('runstate').className = runstate.toLowerCase();
    $('pause').textContent = s.paused ? 'Resume' : 'Pause';
    for (const button of document.querySelectorAll('[data-speed]')) {
      button.classList.toggle('active', button.dataset.speed === s.speed);
    }
    $('halt').hidden = !s.halt;
    $('halt').textContent = s.halt ? `HALTED: ${s.halt}` : '';

    s.digits.forEach((segments, digit) => {
      for (let bit = 0; bit < 7; bit += 1) {
        $(`seg-${digit}-${SEGMENTS[bit]}`).classList.toggle('on', (segments & (1 << bit)) !== 0);
      }
      $(`dot-${digit}`).classList.toggle('on', (segments & 0x80) !== 0);
      $(`marker-${digit}`).classList.toggle('on', digit === s.marker);
    });
    $('mode').textContent = s.mode;

    for (const knob of s.knobs) {
      const group = $(`knob-${knob.name}`);
      const { cx, cy } = group.dataset;
      $(`pointer-${knob.name}`).setAttribute('transform', `rotate(${knob.angle} ${cx} ${cy})`);
      for (let p = 0; p < knob.positions; p += 1) {
        $(`tick-${knob.name}-${p}`).classList.toggle('on', p === knob.position);
      }
      $(`label-${knob.name}`).textContent = `${knob.name}  pos ${knob.position}  raw ${knob.raw}`;
      group.dataset.position = knob.position;
      group.dataset.positions = knob.positions;
    }

    const buzzer = $('buzzer');
    buzzer.dataset.hz = s.toneHz > 0 ? s.toneHz.toFixed(2) : '0';
    let text = 'off';
    if (s.toneHz > 0) text = `\u266a ${s.toneHz.toFixed(2)} Hz`;
    else if (s.lastBeep) text = `off, last ${s.lastBeep.hz.toFixed(2)} Hz` +
      (s.lastBeep.ms !== null ? ` ${s.lastBeep.ms.toFixed(0)} ms` : '');
    $('buzzer-text').textContent = text;
    playTone(s.toneHz);

    renderKeypad(s.keys);
    const notes = [];
    if (refusal && Date.now() < refusalUntil) notes.push(refusal);
    if (s.message) notes.push(s.message);
    if (s.holdArmed) notes.push('hold: the next key is held past the long-press time');
    if (s.waiting > 0) notes.push(`${s.waiting} key(s) waiting`);
    if (s.glitches > 0) notes.push(`display glitches ${s.glitches}`);
    $('notes').textContent = notes.join(' | ');
  }

  function renderKeypad(keys) {
    const pad = $('keypad');
    if (!keypadBuilt) {
      for (const key of keys) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'key';
        button.id = `key-${key.name}`;
        button.dataset.key = key.name;
        button.innerHTML = '<span class="legend"></span><span class="keyboard"></span><span class="meaning"></span>';
        attachPress(button, key.name);
        pad.appendChild(button);
      }
      keypadBuilt = true;
    }
    for (const key of keys) {
      const button = $(`key-${key.name}`);
      button.querySelector('.legend').textContent = key.legend;
      button.querySelector('.keyboard').textContent = key.keyboard;
      button.querySelector('.meaning').textContent = key.meaning || '\u00a0';
      button.classList.toggle('held', key.held);
    }
  }

  // ---- keys by mouse or touch: held while the button is down ----

  function attachPress(button, name) {
    const up = () => {
      if (mouseHeld.delete(name)) send(`release ${name}`);
    };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || mouseHeld.has(name)) return;
      event.preventDefault();
      button.setPointerCapture(event.pointerId);
      if (send(`press ${name}`)) mouseHeld.add(name);
    });
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('lostpointercapture', up);
    button.addEventListener('keydown', (event) => { if (event.key === ' ' || event.key === 'Enter') event.preventDefault(); });
  }
  window.addEventListener('blur', () => {
    for (const name of [...mouseHeld]) {
      mouseHeld.delete(name);
      send(`release ${name}`);
    }
  });

  // ---- the keyboard, bound as in the terminal view ----

  const NAMED = { Enter: 'enter', Backspace: 'backspace', ArrowLeft: 'left', ArrowRight: 'right',
    ArrowUp: 'up', ArrowDown: 'down', ' ': 'space' };

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey || event.repeat) return;
    let word = NAMED[event.key];
    if (!word && event.key.length === 1 && event.key > ' ' && event.key <= '~') word = event.key;
    if (!word) return;
    event.preventDefault();
    send(`type ${word}`);
  });

  // ---- knobs: drag, click, or arrow keys while focused ----

  function knobAngle(group, event) {
    const svg = group.ownerSVGElement;
    const point = svg.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    const local = point.matrixTransform(svg.getScreenCTM().inverse());
    const dx = local.x - Number(group.dataset.cx);
    const dy = local.y - Number(group.dataset.cy);
    return Math.atan2(dx, -dy) * 180 / Math.PI;
  }

  function setKnob(group, position) {
    const name = group.id.slice('knob-'.length);
    const last = Number(group.dataset.positions) - 1;
    const clamped = Math.max(0, Math.min(last, position));
    if (String(clamped) === group.dataset.position && group.dataset.sent === String(clamped)) return;
    group.dataset.sent = String(clamped);
    send(`knob ${name} ${clamped}`);
  }

  function nearestTick(group, angle) {
    let best = null;
    for (const tick of group.querySelectorAll('[data-angle]')) {
      const distance = Math.abs(Number(tick.dataset.angle) - angle);
      if (best === null || distance < best.distance) best = { distance, position: Number(tick.dataset.pos) };
    }
    return best.position;
  }

  for (const group of document.querySelectorAll('.knob')) {
    group.setAttribute('tabindex', '0');
    group.setAttribute('role', 'slider');
    group.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      group.focus();
      group.setPointerCapture(event.pointerId);
      group.dataset.sent = '';
      setKnob(group, nearestTick(group, knobAngle(group, event)));
    });
    group.addEventListener('pointermove', (event) => {
      if (group.hasPointerCapture(event.pointerId)) setKnob(group, nearestTick(group, knobAngle(group, event)));
    });
    group.addEventListener('keydown', (event) => {
      const step = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1 }[event.key];
      if (step === undefined) return;
      event.preventDefault();
      event.stopPropagation();
      group.dataset.sent = '';
      setKnob(group, Number(group.dataset.position) + step);
    });
  }

  // ---- pace ----

  for (const button of document.querySelectorAll('[data-speed]')) {
    button.addEventListener('click', () => send(`speed ${button.dataset.speed}`));
  }
  $('pause').addEventListener('click', () => send(`pause ${state && state.paused ? 'off' : 'on'}`));
  $('back').addEventListener('click', () => send('back'));
  $('step').addEventListener('click', () => send('step 100'));

  // ---- sound: a square wave at the buzzer's frequency ----

  $('sound').addEventListener('click', () => {
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) {
      note('this browser has no Web Audio');
      return;
    }
    if (!sound.context) {
      sound.context = new AudioContext();
      sound.oscillator = sound.context.createOscillator();
      sound.oscillator.type = 'square';
      sound.gain = sound.context.createGain();
      sound.gain.gain.value = 0;
      sound.oscillator.connect(sound.gain).connect(sound.context.destination);
      sound.oscillator.start();
    }
    sound.context.resume();
    $('sound').classList.add('enabled');
    playTone(state ? state.toneHz : 0);
  });

  function playTone(hz) {
    const buzzer = $('buzzer');
    if (!sound.context) {
      buzzer.dataset.audio = 'off';
      return;
    }
    const now = sound.context.currentTime;
    if (hz > 0) {
      sound.oscillator.frequency.setValueAtTime(hz, now);
      sound.gain.gain.setValueAtTime(0.08, now);
      buzzer.dataset.audio = `playing ${hz.toFixed(2)}`;
    } else {
      sound.gain.gain.setValueAtTime(0, now);
      buzzer.dataset.audio = 'silent';
    }
  }

  // For tests and tools: send(line) sends a request as the page does (e.g.
  // "step 500" runs 500 ms of virtual time); delivered() says whether the board
  // has taken every input this tab sent, settled() also that no key press
  // or time step is still under way.
  window.calcPage = {
    send,
    delivered: () => state !== null && socket.readyState === WebSocket.OPEN && answered === sent &&
      state.done >= lastSeq,
    settled: () => window.calcPage.delivered() && !state.busy,
    state: () => state,
  };

  connect();
})();
