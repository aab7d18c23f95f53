#pragma once
// The scripts the shell injects into the top frame of the interface's own
// pages. The message handler lives in an isolated script world, so a page of
// any other origin (or a frame inside ours) never sees it; the page talks to
// it through two document events carrying JSON text.
//
// Page API (window.__MORVA__):
//   invoke(cmd, args) -> Promise: resolves with the decoded result, rejects
//     with the error text. cmd is a program command ("get_accounts") or a
//     shell service call ("plugin:window|minimize").
//   listen(event, handler) -> Promise<unlisten function>: handler receives
//     {event, payload} for every event the backend raises with that name.
#include <string_view>

namespace morva::shell {

inline constexpr const char* kBridgeWorld = "morva-bridge";
inline constexpr const char* kBridgeHandler = "morva";

// Runs in the isolated world: forwards requests to the native handler.
inline constexpr std::string_view kIsolatedBridgeScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'morva:') return;
  const handler = window.webkit.messageHandlers.morva;
  document.addEventListener('morva:invoke', (e) => {
    let req;
    try { req = JSON.parse(e.detail); } catch (_) { return; }
    const answer = (text) => document.dispatchEvent(
      new CustomEvent('morva:reply', { detail: JSON.stringify({ id: req.id, text }) }));
    handler.postMessage(JSON.stringify({ cmd: req.cmd, args: req.args }))
      .then((text) => answer(String(text)),
            (err) => answer(JSON.stringify({ ok: false, error: String((err && err.message) || err) })));
  });
})();)JS";

// Runs in the page's own world: the promise per call and the event listeners.
inline constexpr std::string_view kPageBridgeScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'morva:') return;
  let next = 1;
  const pending = new Map();
  const listeners = new Map();
  document.addEventListener('morva:reply', (e) => {
    let msg, out;
    try { msg = JSON.parse(e.detail); out = JSON.parse(msg.text); } catch (_) { return; }
    const p = pending.get(msg.id);
    if (!p) return;
    pending.delete(msg.id);
    if (out.ok) p.resolve(out.value); else p.reject(out.error);
  });
  document.addEventListener('morva:event', (e) => {
    let msg;
    try { msg = JSON.parse(e.detail); } catch (_) { return; }
    for (const h of [...(listeners.get(msg.event) || [])]) {
      try { h({ event: msg.event, payload: msg.payload }); } catch (err) { console.error(err); }
    }
  });
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent('morva:invoke', {
      detail: JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args }) }));
  });
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return Promise.resolve(() => { const s = listeners.get(event); if (s) s.delete(handler); });
  };
  Object.defineProperty(window, '__MORVA__', {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false });
})();)JS";

}  // namespace morva::shell
