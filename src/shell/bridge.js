// The page's way to the launcher, run before any script of the page, in its top frame only. The shell calls this
// function with the token that proves a message comes from here: frames that did not get this script hold no
// token, and the shell refuses what they send.
(token) => {
  "use strict";

  // Take the message channel and hide WebKit's global, so the page sees nothing but quorvaneBridge. (WebKit makes
  // the global again when it is deleted, but keeps what it is overwritten with.)
  const channel = window.webkit.messageHandlers.quorvane;
  const post = channel.postMessage.bind(channel);
  window.webkit = undefined;

  const send = (cmd, args) => {
    const text = JSON.stringify(args === undefined ? {} : args);
    if (text === undefined) return Promise.reject(new TypeError(`arguments of ${cmd} are not JSON`));
    return post({ token, cmd, args: text }).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };

  // event name -> (listener id -> handler)
  const listeners = new Map();
  let lastListenerId = 0;

  const listen = (event, handler) => {
    if (typeof handler !== "function") return Promise.reject(new TypeError("listen needs a handler function"));
    const name = String(event);
    const id = ++lastListenerId;
    if (!listeners.has(name)) listeners.set(name, new Map());
    const handlers = listeners.get(name);
    handlers.set(id, handler);
    const unlisten = () => {
      handlers.delete(id);
      return send("shell:event.unlisten", { event: name, id }).then(() => undefined);
    };
    return send("shell:event.listen", { event: name, id }).then(
      () => unlisten,
      (error) => {
        handlers.delete(id);
        throw error;
      },
    );
  };

  // Called by the shell with the events that were waiting, [name, payload text] pairs in the order the back end
  // emitted them.
  const deliver = (key, events) => {
    if (key !== token) return;
    for (const [event, payloadText] of events) {
      const handlers = listeners.get(event);
      if (!handlers) continue;
      const payload = JSON.parse(payloadText);
      for (const handler of [...handlers.values()]) {
        try {
          handler({ event, payload });
        } catch (error) {
          reportError(error);
        }
      }
    }
  };

  // Links meant for another window open in the system browser; the shell lets only the product's site through.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event
      .composedPath()
      .find((node) => (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.href);
    if (!link || !(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    if (!["http:", "https:", "mailto:", "tel:"].includes(new URL(link.href).protocol)) return;
    event.preventDefault();
    send("shell:opener.open_url", { url: link.href }).catch(() => {});
  });

  Object.defineProperty(window, "quorvaneBridge", {
    value: Object.freeze(
      Object.defineProperties(
        {},
        {
          invoke: { value: (command, args) => send(String(command), args), enumerable: true },
          listen: { value: listen, enumerable: true },
          deliver: { value: deliver },
        },
      ),
    ),
  });
}
