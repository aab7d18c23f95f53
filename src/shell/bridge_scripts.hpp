#pragma once
// The scripts the shell injects into the top frame of the interface's own
// pages. The native message handler lives in an isolated script world, so a
// page of any other origin (or a frame inside ours) never sees it; on our
// pages a small script gives the page its handle and talks to the isolated
// world through two document events carrying JSON text.
//
// Page API:
//   window.webkit.messageHandlers.morva.postMessage({cmd, args}) -> Promise
//     resolving to {ok: RESULT} or {error: TEXT}. cmd is a program command
//     ("get_accounts") or a shell service call ("plugin:window|minimize").
//   Backend events arrive as window events of the event's own name
//     ("morva://google-oauth") whose detail is the payload.
#include <string_view>

namespace morva::shell {

inline constexpr const char* kBridgeWorld = "morva-bridge";
inline constexpr const char* kBridgeHandler = "morva";

// Runs in the isolated world: forwards requests to the native handler.
inline constexpr std::string_view kIsolatedBridgeScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'morva:') return;
  const handler = window.webkit.messageHandlers.morva;
  document.addEventListener('__morva_bridge_request', (e) => {
    let req;
    try { req = JSON.parse(e.detail); } catch (_) { return; }
    const answer = (text) => document.dispatchEvent(new CustomEvent('__morva_bridge_reply',
      { detail: JSON.stringify({ id: req.id, text }) }));
    handler.postMessage(req.message).then(
      (text) => answer(String(text)),
      (err) => answer(JSON.stringify({ error: String((err && err.message) || err) })));
  });
})();)JS";

// Runs in the page's own world: the page's handle, one promise per call.
inline constexpr std::string_view kPageBridgeScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'morva:') return;
  let next = 1;
  const pending = new Map();
  document.addEventListener('__morva_bridge_reply', (e) => {
    let msg, out;
    try { msg = JSON.parse(e.detail); out = JSON.parse(msg.text); } catch (_) { return; }
    const resolve = pending.get(msg.id);
    if (!resolve) return;
    pending.delete(msg.id);
    resolve(out);
  });
  const postMessage = (message) => new Promise((resolve, reject) => {
    let text;
    try { text = JSON.stringify(message === undefined ? null : message); } catch (err) { return reject(err); }
    const id = next++;
    pending.set(id, resolve);
    document.dispatchEvent(new CustomEvent('__morva_bridge_request',
      { detail: JSON.stringify({ id, message: text }) }));
  });
  const morva = Object.freeze({ postMessage });
  const handlers = Object.freeze({ morva });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: handlers }), writable: false, configurable: false });
})();)JS";

}  // namespace morva::shell
