// The offline stand-in for Google's authorization page: it answers the
// program's loopback listener with a code and the `state` it was given, or
// with "access_denied" when the user cancels. It only ever returns to the
// loopback listener.
(function () {
  var query = new URLSearchParams(location.search);
  var redirect = query.get('redirect_uri') || '';
  var state = query.get('state') || '';
  var target = /^http:\/\/localhost:\d{1,5}\/$/.test(redirect) ? redirect : null;
  var done = false;

  function randomCode() {
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return 'local-' + Array.prototype.map.call(bytes, function (b) {
      return ('0' + b.toString(16)).slice(-2);
    }).join('');
  }

  function answer(params) {
    if (done || !target) return;
    done = true;
    var out = new URLSearchParams(params);
    location.replace(target + '?' + out.toString());
  }

  var accept = function () { answer({ code: randomCode(), state: state }); };
  var deny = function () { answer({ error: 'access_denied', state: state }); };

  if (!target) document.getElementById('problem').hidden = false;
  document.getElementById('continue').addEventListener('click', accept);
  document.getElementById('cancel').addEventListener('click', deny);

  // Automated runs tell the page beforehand how to answer (the sign-in
  // window shares no storage with the main one, so through the address).
  var preset = query.get('answer');
  if (preset === 'continue') accept();
  else if (preset === 'deny') deny();
  else if (preset === 'other-state') answer({ code: randomCode(), state: state + '-other' });
})();
