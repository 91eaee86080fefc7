// The trial ground: what a modern web game asks of its browser, one control each (a click, or the
// key in brackets). Every outcome is a POST /play/report/arcade/<what>/<result>, which the portal
// counts, so that tests see what the page got.
(function () {
  "use strict";
  function report(what) {
    fetch("/play/report/arcade/" + what, { method: "POST", cache: "no-store",
                                            credentials: "same-origin" });
  }
  function failure(e) { return encodeURIComponent((e && e.name) || "error"); }
  var code = document.body.dataset.code;

  var actions = {
    "fullscreen": function () {
      if (!document.fullscreenEnabled) { report("fullscreen/disabled"); return; }
      document.documentElement.requestFullscreen().then(
        function () { report("fullscreen/granted"); },
        function (e) { report("fullscreen/refused/" + failure(e)); });
    },
    "leave-fullscreen": function () {
      if (document.fullscreenElement)
        document.exitFullscreen();
    },
    "pointer-lock": function () {
      document.getElementById("gl").requestPointerLock();
    },
    "copy-code": function () {
      navigator.clipboard.writeText("CVLN-" + code).then(
        function () { report("clipboard-write/granted"); },
        function (e) { report("clipboard-write/refused/" + failure(e)); });
    },
    "paste-code": function () {
      navigator.clipboard.readText().then(
        function (text) { report("clipboard-read/granted/" + encodeURIComponent(text)); },
        function (e) { report("clipboard-read/refused/" + failure(e)); });
    },
    "download-blob": function () {
      var blob = new Blob(["save " + code + "\n"], { type: "application/octet-stream" });
      var a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = "../存档.sav";
      document.body.appendChild(a);
      a.click();
      a.remove();
      report("download-blob/asked");
    },
    "alert": function () {
      alert("远征队已出发");
      report("alert/answered");
    },
    "confirm": function () {
      report("confirm/" + (confirm("是否花费 100 金币？") ? "ok" : "cancel"));
    },
    "prompt": function () {
      var answer = prompt("为你的骑士命名", "金翼");
      report("prompt/" + (answer === null ? "cancel" : "ok/" + encodeURIComponent(answer)));
    },
    "guard": function () {
      window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = ""; return ""; };
      report("guard/on");
    },
    "sound": function () { playTone("asked"); }
  };

  var audio = null;
  function playTone(when) {
    try {
      audio = audio || new AudioContext();
      var tone = audio.createOscillator();
      var gain = audio.createGain();
      gain.gain.value = 0.2;
      tone.frequency.value = 440;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.5);
      var told = function () { report("sound/" + when + "/" + audio.state); };
      if (audio.state === "running") told(); else audio.resume().then(told, told);
      setTimeout(told, 1000);
    } catch (e) {
      report("sound/" + when + "/" + failure(e));
    }
  }

  function webgl() {
    var canvas = document.getElementById("gl");
    var gl = canvas.getContext("webgl");
    if (!gl) { report("webgl/none"); return; }
    gl.clearColor(0.8, 0.6, 0.2, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var pixel = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    report("webgl/context/" + Array.prototype.join.call(pixel, ","));
  }

  // The link downloads by its own default action; the others act through their function.
  var link = document.getElementById("download-link");
  link.addEventListener("click", function () { report("download-link/asked"); });
  Object.keys(actions).forEach(function (id) {
    document.getElementById(id).addEventListener("click", actions[id]);
  });
  window.addEventListener("keydown", function (e) {
    report("key/" + encodeURIComponent(e.key));
    var el = document.querySelector("[data-key='" + e.key + "']");
    if (el === link)
      link.click();
    else if (el && actions[el.id])
      actions[el.id]();
  });
  document.addEventListener("fullscreenchange", function () {
    report("fullscreen/" + (document.fullscreenElement ? "on" : "off"));
  });
  document.addEventListener("fullscreenerror", function () { report("fullscreen/error"); });
  document.addEventListener("pointerlockchange", function () {
    report("pointer-lock/" + (document.pointerLockElement ? "on" : "off"));
  });
  document.addEventListener("pointerlockerror", function () { report("pointer-lock/error"); });

  // Where each control lies, so that a test can click it where the page put it.
  function reportLayout() {
    Array.prototype.forEach.call(document.querySelectorAll("[data-key]"), function (el) {
      var r = el.getBoundingClientRect();
      report("layout/" + el.id + "/" + [Math.round(r.left), Math.round(r.top),
                                         Math.round(r.width), Math.round(r.height)].join(","));
    });
  }
  window.addEventListener("resize", reportLayout);
  reportLayout();
  report("fullscreen-enabled/" + document.fullscreenEnabled);
  webgl();
  playTone("load");
})();
