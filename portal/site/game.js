// Gold run: move the knight with the arrow keys or WASD, pick up coins, avoid the dark flames.
(function () {
  "use strict";
  var canvas = document.getElementById("board");
  var ctx = canvas.getContext("2d");
  var scoreEl = document.getElementById("score");
  var player = document.body.dataset.player || "";
  var W = canvas.width, H = canvas.height;
  var knight = { x: W / 2, y: H / 2, r: 12, speed: 3.2 };
  var coins = [], flames = [], keys = {}, score = 0, paused = false, hurt = 0;

  function rand(a, b) { return a + Math.random() * (b - a); }
  function spawnCoin() { coins.push({ x: rand(20, W - 20), y: rand(20, H - 20), t: rand(0, 6) }); }
  function spawnFlame() {
    flames.push({ x: rand(0, W), y: -10, vx: rand(-1, 1), vy: rand(1, 2.2) });
  }
  for (var i = 0; i < 5; i++) spawnCoin();

  window.addEventListener("keydown", function (e) {
    keys[e.key.toLowerCase()] = true;
    if (e.key.toLowerCase() === "p") paused = !paused;
    if (e.key.indexOf("Arrow") === 0) e.preventDefault();
  });
  window.addEventListener("keyup", function (e) { keys[e.key.toLowerCase()] = false; });
  // Keys a host window may take or must pass on: the portal counts which of them reached the game.
  window.addEventListener("keydown", function (e) {
    if (/^(Enter|Escape|F5|F10|F11)$/.test(e.key))
      fetch("/play/key/" + e.key, { method: "POST", cache: "no-store", credentials: "same-origin" });
  }, true);
  canvas.addEventListener("click", function () { canvas.focus(); });

  // Sound: a chime when the player clicks the page (a page may only sound after a gesture of the
  // player's), a blip for each coin.
  var audio = null;
  function tone(freq, seconds, level) {
    if (!audio) return;
    var osc = audio.createOscillator(), gain = audio.createGain();
    osc.frequency.value = freq;
    gain.gain.setValueAtTime(level, audio.currentTime);
    gain.gain.linearRampToValueAtTime(0, audio.currentTime + seconds);
    osc.connect(gain); gain.connect(audio.destination);
    osc.start(); osc.stop(audio.currentTime + seconds);
  }
  document.addEventListener("click", function () {
    try { audio = audio || new AudioContext(); audio.resume(); tone(660, 1.5, 0.3); } catch (e) {}
  });

  function report(path, body) {
    fetch(path, { method: "POST", body: body, cache: "no-store", credentials: "same-origin" });
  }
  // A heartbeat once a second: expeditions count down on the game's own timer, shown or hidden.
  // It carries the number of frames the game has drawn so far.
  var drawn = 0;
  setInterval(function () { report("/play/heartbeat", String(drawn)); }, 1000);
  // The scale the page is shown at, in percent (the player's zoom), now and whenever it changes.
  function reportZoom() { report("/play/zoom/" + Math.round(window.devicePixelRatio * 100)); }
  window.addEventListener("resize", reportZoom);
  reportZoom();

  function step() {
    var dx = 0, dy = 0;
    if (keys["arrowleft"] || keys["a"]) dx -= 1;
    if (keys["arrowright"] || keys["d"]) dx += 1;
    if (keys["arrowup"] || keys["w"]) dy -= 1;
    if (keys["arrowdown"] || keys["s"]) dy += 1;
    knight.x = Math.max(knight.r, Math.min(W - knight.r, knight.x + dx * knight.speed));
    knight.y = Math.max(knight.r, Math.min(H - knight.r, knight.y + dy * knight.speed));
    coins = coins.filter(function (c) {
      c.t += 0.1;
      var hit = Math.hypot(c.x - knight.x, c.y - knight.y) < knight.r + 8;
      if (hit) { score += 10; spawnCoin(); tone(880, 0.12, 0.15); }
      return !hit;
    });
    if (Math.random() < 0.02) spawnFlame();
    flames = flames.filter(function (f) {
      f.x += f.vx; f.y += f.vy;
      if (Math.hypot(f.x - knight.x, f.y - knight.y) < knight.r + 6) {
        score = Math.max(0, score - 5); hurt = 10; return false;
      }
      return f.y < H + 10;
    });
    if (hurt > 0) hurt--;
    scoreEl.textContent = score;
  }

  function draw() {
    ctx.fillStyle = "#120e0a"; ctx.fillRect(0, 0, W, H);
    ctx.strokeStyle = "rgba(138,106,46,0.15)";
    for (var gx = 0; gx < W; gx += 40) { ctx.beginPath(); ctx.moveTo(gx, 0); ctx.lineTo(gx, H); ctx.stroke(); }
    for (var gy = 0; gy < H; gy += 40) { ctx.beginPath(); ctx.moveTo(0, gy); ctx.lineTo(W, gy); ctx.stroke(); }
    coins.forEach(function (c) {
      ctx.fillStyle = "#f0cf7a"; ctx.beginPath();
      ctx.ellipse(c.x, c.y, 8 * Math.abs(Math.cos(c.t)) + 1, 8, 0, 0, Math.PI * 2); ctx.fill();
    });
    flames.forEach(function (f) {
      ctx.fillStyle = "#7b3fe0"; ctx.beginPath(); ctx.arc(f.x, f.y, 6, 0, Math.PI * 2); ctx.fill();
    });
    ctx.fillStyle = hurt ? "#ff7a5c" : "#e2b95c";
    ctx.beginPath(); ctx.arc(knight.x, knight.y, knight.r, 0, Math.PI * 2); ctx.fill();
    ctx.fillStyle = "#e8dcc0"; ctx.font = "12px sans-serif"; ctx.textAlign = "center";
    ctx.fillText(player, knight.x, knight.y - knight.r - 6);
    if (paused) {
      ctx.fillStyle = "rgba(0,0,0,0.6)"; ctx.fillRect(0, 0, W, H);
      ctx.fillStyle = "#f0cf7a"; ctx.font = "28px serif"; ctx.fillText("暂停", W / 2, H / 2);
    }
  }

  // The local save remembers which showing of the game page ran last (the resume page reads it).
  try { window.localStorage.setItem("goldrun.visit", document.body.dataset.visit || ""); } catch (e) {}

  function frame() { if (!paused) step(); draw(); drawn++; requestAnimationFrame(frame); }
  canvas.focus();
  frame();
  // Tells the portal the game is running for this session (after the script itself has loaded).
  fetch("/play/started", { method: "POST", cache: "no-store", credentials: "same-origin" });
})();
