// Tells the portal what a host window did to the game page: where the board lies in a page of
// which size, when the page and the board gain and lose the keyboard focus, and which keys reach
// the board. Each report is a POST whose path the portal counts.
(function () {
  "use strict";
  var board = document.getElementById("board");
  function report(what) {
    fetch("/play/report/" + what, { method: "POST", cache: "no-store", credentials: "same-origin" });
  }
  function reportBoard() {
    var r = board.getBoundingClientRect();
    // The drawing area, inside the border.
    var area = [Math.round(r.left + board.clientLeft), Math.round(r.top + board.clientTop),
                board.clientWidth, board.clientHeight];
    report("board/" + window.innerWidth + "x" + window.innerHeight + "/" + area.join(","));
  }
  window.addEventListener("focus", function () { report("focus/page"); });
  window.addEventListener("blur", function () { report("blur/page"); });
  board.addEventListener("focus", function () { report("focus/board"); });
  board.addEventListener("blur", function () { report("blur/board"); });
  board.addEventListener("keydown", function (e) { report("key/" + encodeURIComponent(e.key)); });
  window.addEventListener("resize", reportBoard);
  reportBoard();
})();
