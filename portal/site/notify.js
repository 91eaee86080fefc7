// Reminders: the player asks for one with the 提醒 link (or the N key) and the game sends a desktop
// notification. Each step goes to the portal: POST /play/notice/<asked|granted|denied|shown|
// clicked|closed|failed>.
(function () {
  "use strict";
  function report(what) {
    fetch("/play/notice/" + what, { method: "POST", cache: "no-store", credentials: "same-origin" });
  }
  var link = document.createElement("a");
  link.id = "notice-link";
  link.href = "#notice";
  link.textContent = "提醒";
  document.querySelector(".hud nav").appendChild(link);
  function ask() {
    report("asked");
    if (!("Notification" in window)) { report("failed"); return; }
    Notification.requestPermission().then(function (permission) {
      if (permission !== "granted") { report("denied"); return; }
      report("granted");
      var notice = new Notification("远征归来", { body: "骑士带回了 100 金币，快回来看看！" });
      notice.onshow = function () { report("shown"); };
      notice.onclick = function () { report("clicked"); };
      notice.onclose = function () { report("closed"); };
      notice.onerror = function () { report("failed"); };
    });
  }
  link.addEventListener("click", function (event) { event.preventDefault(); ask(); });
  window.addEventListener("keydown", function (event) {
    if ((event.key === "n" || event.key === "N") && !event.ctrlKey && !event.altKey && !event.metaKey)
      ask();
  });
})();
