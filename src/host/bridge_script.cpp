/*
 * Builds the JavaScript that gives a page its window.__ZUVI_HOST__ object, and prepares text for
 * the page to read. bridge_script turns a BridgeConfig into a JSON object and splices it, with the
 * message key, into a fixed script; js_string_literal makes each string fit to stand in script
 * source. In the page, invoke posts JSON arguments through the message handler when the key, the
 * handler and an asset origin are present and no extra headers are given. Other calls are POSTed
 * to the scheme, and raw bodies of 65536 bytes or more first fetch a ticket URL there.
 * message_reply_text keeps NUL characters out of an answer.
 */
#include "host/bridge_script.hpp"

#include "core/json_writer.hpp"
#include "core/utf8.hpp"

namespace zuvi::host {

std::string js_string_literal(const std::string& text) {
  core::JsonWriter writer;
  writer.string(text);
  const std::string json = writer.take();
  // JSON allows "<" and U+2028/U+2029 inside strings; spliced into a script
  // they could end a script element or, in older parsers, a line.
  std::string out;
  // A lower bound, not the final size: each replacement below is longer than the bytes it stands
  // for, so the string may still grow.
  out.reserve(json.size());
  // Works on bytes, not characters. That is enough here because in UTF-8 the byte of "<" never
  // occurs inside a longer character, and the two separators are recognised by their full
  // three-byte form.
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '<') {
      out += "\\u003c";
    } else if (static_cast<unsigned char>(json[i]) == 0xE2 && i + 2 < json.size() &&
               static_cast<unsigned char>(json[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(json[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 is E2 80 A8 and U+2029 is E2 80 A9. Masking the last byte with 0xFE clears its
      // lowest bit, so both match 0xA8 in the test above, and here the unmasked byte tells them
      // apart. Other characters with the same first two bytes, such as the em dash E2 80 94, fail
      // the test and are copied byte by byte. The casts matter because char may be signed, and
      // 0xE2 would then compare as a negative number.
      out += static_cast<unsigned char>(json[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // The loop's own increment passes the lead byte; these two pass the rest of the character.
      // Without them its last two bytes would be copied after the escape as broken UTF-8.
      i += 2;
    } else {
      out.push_back(json[i]);
    }
  }
  return out;
}

// Returns the answer untouched when it is valid UTF-8 without a NUL, and otherwise a repaired copy
// in which each NUL has become U+FFFD. The repair is meant for text: raw bytes sent through here
// would not come back as they were. The parameter is taken by value, so the untouched answer is
// moved out rather than copied, which matters for a long reply.
std::string message_reply_text(std::string answer) {
  // Both tests are needed, since U+0000 is valid UTF-8 and passes the first one. The search covers
  // the string's whole length and does not stop at a NUL as a C string function would.
  if (core::is_valid_utf8(answer) && answer.find('\0') == std::string::npos) return answer;
  // Reached for invalid UTF-8 and also for valid text that holds a NUL, so the loop below has to
  // deal with NULs in either case.
  std::string text = core::display_text(answer);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      // The three bytes of U+FFFD in UTF-8. One byte becomes three, so a text of 10 bytes with 2
      // NULs grows to 14, past the reserved size; the reserve only saves the early reallocations.
      out += "\xEF\xBF\xBD";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// The page half of the IPC transport. Commands travel as POST requests to
// zuvi://localhost/ipc/<command>; the host answers JSON, raw bytes, or an
// error status whose body is the command's error string, which reaches the
// caller as a plain string (not an Error object). JSON calls take the
// faster script message handler when the host offers one: the message
// carries a key that only this closure holds, and the answer comes back as
// one tagged string, in the text of the reply's rejection. Large raw bodies and
// replies take the asset server instead, many times faster than the scheme:
// the scheme request, which the host checks as every other, answers a
// one-time ticket URL, and the bytes go or come through that URL. A large
// Blob (a dropped File) is posted there as it is, so the engine sends it
// from where it lies instead of the page reading it into its heap first.
constexpr const char* script_body = R"JS(
(function () {
  "use strict";
  if (window.__ZUVI_HOST__) return;
  var config = Object.freeze(__ZUVI_CONFIG__);
  var messageKey = __ZUVI_KEY__;
  // Taken now, before any page script could replace it.
  var handlers = window.webkit && window.webkit.messageHandlers;
  var postMessage = messageKey && handlers && handlers.zuvi
    ? handlers.zuvi.postMessage.bind(handlers.zuvi) : null;
  var channels = new Map();
  var nextChannelId = Math.floor(Math.random() * 1e9) + 1;

  function Channel(onmessage) {
    this.id = nextChannelId++;
    this.onmessage = typeof onmessage === "function" ? onmessage : function () {};
    channels.set(this.id, this);
  }
  Channel.prototype.toJSON = function () { return "__CHANNEL__:" + this.id; };
  Channel.prototype.close = function () { channels.delete(this.id); };

  function deliver(id, message) {
    var channel = channels.get(id);
    if (!channel) return;
    try { channel.onmessage(message); } catch (error) { console.error("[Bridge] channel handler failed", error); }
  }

  var BULK_BYTES = 64 * 1024;
  var TICKET_TYPE = "application/x-zuvi-ticket";

  // A response's body as a Blob, gathered piece by piece: each few megabytes
  // become a Blob of their own (the engine keeps a Blob's bytes outside the
  // page) and the answer joins them by reference. response.blob() would
  // first hold the whole body in the page, twice over while it is joined.
  var BLOB_PIECE_BYTES = 8 * 1024 * 1024;
  function blobOf(response) {
    var type = response.headers.get("Content-Type") || "";
    if (!response.body || typeof response.body.getReader !== "function") return response.blob();
    var reader = response.body.getReader();
    var pieces = [];
    var pending = [];
    var pendingBytes = 0;
    function flush() {
      if (pending.length) pieces.push(new Blob(pending));
      pending = [];
      pendingBytes = 0;
    }
    function pump() {
      return reader.read().then(function (step) {
        if (step.done) {
          flush();
          return new Blob(pieces, { type: type });
        }
        pending.push(step.value);
        pendingBytes += step.value.byteLength;
        if (pendingBytes >= BLOB_PIECE_BYTES) flush();
        return pump();
      });
    }
    return pump();
  }

  // `asBlob`: raw bytes come as a Blob, which the page can slice and upload
  // without ever holding them in its own heap.
  function answerOf(response, asBlob) {
    var type = response.headers.get("Content-Type") || "";
    if (!response.ok) {
      return response.text().then(function (text) { throw text; });
    }
    if (type.indexOf(TICKET_TYPE) === 0) {
      return response.text().then(function (url) { return fetch(url); })
        .then(function (fetched) { return answerOf(fetched, asBlob); });
    }
    if (type.indexOf("application/octet-stream") === 0) return asBlob ? blobOf(response) : response.arrayBuffer();
    return response.text().then(function (text) { return text.length ? JSON.parse(text) : null; });
  }

  function asRejection(error) {
    if (typeof error === "string") throw error;
    throw String(error && error.message ? error.message : error);
  }

  // The host's answer to a message comes as the message of the Error the
  // engine rejects the post with; anything else is the engine's own failure,
  // or its empty reply to a message that went unanswered.
  function messageReply(error) {
    if (error instanceof Error && error.name === "Error") return error.message;
    throw error;
  }
  // "o" + JSON text, "t" + the URL of a raw reply waiting at the asset
  // server, or "e" + the error string.
  function messageAnswer(answer, asBlob) {
    var rest = String(answer).slice(1);
    switch (String(answer).charAt(0)) {
      case "o": return rest.length ? JSON.parse(rest) : null;
      case "t": return fetch(rest).then(function (response) { return answerOf(response, asBlob); });
      default: throw rest;
    }
  }

  // Options: `headers` for a raw body's command, `blobReply` to have raw
  // bytes answered as a Blob instead of an ArrayBuffer.
  function invoke(command, args, options) {
    var headers = {};
    var raw = false;
    var asBlob = !!(options && options.blobReply);
    if (options && options.headers) {
      Object.keys(options.headers).forEach(function (name) { headers[name] = String(options.headers[name]); });
    }
    var isBlob = typeof Blob !== "undefined" && args instanceof Blob;
    var prepare;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      raw = true;
      prepare = Promise.resolve(args);
    } else if (isBlob && config.assetOrigin && args.size >= BULK_BYTES) {
      // A large Blob (a dropped File) goes to the asset server as it is: the
      // engine streams it from where it lies, never copying it into the page.
      raw = true;
      prepare = Promise.resolve(args);
    } else if (isBlob) {
      // A Blob request body crashes the scheme handler: send its bytes instead.
      raw = true;
      prepare = args.arrayBuffer();
    } else {
      headers["Content-Type"] = "application/json";
      prepare = Promise.resolve(JSON.stringify(args === undefined ? {} : args));
    }
    var url = "zuvi://localhost/ipc/" + encodeURIComponent(command);
    function answer(response) { return answerOf(response, asBlob); }
    if (!raw && postMessage && config.assetOrigin && !(options && options.headers)) {
      return prepare.then(function (payload) {
        return postMessage(messageKey + "\n" + command + "\n" + payload);
      }).then(function () { throw "The command was dropped before it answered."; },
        function (error) { return messageAnswer(messageReply(error), asBlob); }).catch(asRejection);
    }
    return prepare.then(function (payload) {
      var length = payload instanceof Blob ? payload.size : payload.byteLength;
      if (raw) headers["Content-Type"] = "application/octet-stream";
      if (!config.assetOrigin) {
        return fetch(url, { method: "POST", headers: headers, body: payload });
      }
      if (!raw || length < BULK_BYTES) {
        headers["X-Zuvi-Bulk"] = "reply";
        return fetch(url, { method: "POST", headers: headers, body: payload });
      }
      headers["X-Zuvi-Bulk"] = "upload";
      return fetch(url, { method: "POST", headers: headers }).then(function (response) {
        var type = response.headers.get("Content-Type") || "";
        if (!response.ok || type.indexOf(TICKET_TYPE) !== 0) return response;
        return response.text().then(function (ticket) {
          return fetch(ticket, {
            method: "POST", headers: { "Content-Type": "application/octet-stream" }, body: payload
          });
        });
      });
    }).then(answer, asRejection).catch(asRejection);
  }

  function listen(event, handler) {
    var channel = new Channel(function (message) { handler(message); });
    return invoke("plugin:event|listen", { event: event, target: { kind: "Any" }, handler: channel })
      .then(function (eventId) {
        return function () {
          channel.close();
          return invoke("plugin:event|unlisten", { event: event, eventId: eventId }).catch(function () {});
        };
      });
  }

  function toAssetUrl(path) {
    if (!config.assetOrigin) return "";
    var encoded = String(path).split("/").map(encodeURIComponent).join("/");
    if (encoded.charAt(0) !== "/") encoded = "/" + encoded;
    return config.assetOrigin + encoded;
  }

  // Files dragged in from outside the window: the host tells of each step
  // and takes the page's drop effect back; none while nothing listens.
  var desktopDragHandler = null;
  function onDesktopDrag(handler) {
    desktopDragHandler = typeof handler === "function" ? handler : null;
  }
  function desktopDrag(message) {
    if (!desktopDragHandler) return "none";
    try {
      var effect = desktopDragHandler(message);
      return typeof effect === "string" ? effect : "none";
    } catch (error) {
      console.error("[Bridge] desktop drag handler failed", error);
      return "none";
    }
  }

  // The keys the page has had, counted from the document's start, before any
  // page script could stop one: a close request carries the number of keys
  // the window handed the page before it, and the close waits until the page
  // has had as many. An input method that ends a composition with a key
  // sends that key as two keydowns, the second (keyCode 229, composing no
  // more) with the committed text: a key pressed while composing counts once
  // its commit is in, or once its keyup or the next key shows that none
  // follows.
  var keysSeen = 0;
  var keyWatchers = [];
  var composingKey = false;
  var commitDue = false;
  function keySeen() {
    keysSeen += 1;
    keyWatchers.slice().forEach(function (watcher) {
      try { watcher(keysSeen); } catch (error) { console.error("[Bridge] key watcher failed", error); }
    });
  }
  function settleComposingKey() {
    if (!composingKey) return;
    composingKey = false;
    commitDue = false;
    keySeen();
  }
  window.addEventListener("keydown", function (event) {
    if (!event.isTrusted) return;
    if (composingKey && commitDue && event.keyCode === 229 && !event.isComposing) {
      settleComposingKey();
      return;
    }
    settleComposingKey();
    if (!event.isComposing) {
      keySeen();
      return;
    }
    composingKey = true;
  }, true);
  window.addEventListener("compositionend", function (event) {
    if (event.isTrusted && composingKey) commitDue = true;
  }, true);
  window.addEventListener("keyup", function (event) {
    if (event.isTrusted) settleComposingKey();
  }, true);
  function watchKeys(watcher) {
    keyWatchers.push(watcher);
    return function () {
      var at = keyWatchers.indexOf(watcher);
      if (at >= 0) keyWatchers.splice(at, 1);
    };
  }

  Object.defineProperty(window, "__ZUVI_HOST__", {
    value: Object.freeze({
      invoke: invoke, Channel: Channel, listen: listen, toAssetUrl: toAssetUrl,
      onDesktopDrag: onDesktopDrag, keysSeen: function () { return keysSeen; }, watchKeys: watchKeys,
      config: config, __deliver: deliver, __desktopDrag: desktopDrag
    }),
    writable: false, configurable: false
  });

  // The page's alert goes to a native message dialog without waiting; confirm
  // becomes a call that the window's capabilities refuse.
  window.alert = function (message) {
    invoke("plugin:dialog|message", { message: String(message === undefined ? "" : message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return invoke("plugin:dialog|confirm", { message: String(message === undefined ? "" : message) });
  };

  // Window drag regions: data-zuvi-drag-region="" marks an element itself,
  // "deep" its whole subtree, "false" switches dragging off below it.
  var INTERACTIVE_ROLES = /^(button|link|menuitem|menuitemcheckbox|menuitemradio|option|tab|checkbox|radio|switch|slider|spinbutton|textbox|combobox|searchbox|listbox|menu|menubar|scrollbar|treeitem|gridcell)$/;
  function isInteractive(element) {
    var tag = element.tagName;
    if (/^(BUTTON|A|INPUT|SELECT|TEXTAREA|LABEL|SUMMARY|OPTION|VIDEO|AUDIO)$/.test(tag)) return true;
    if (element.isContentEditable) return true;
    var tabindex = element.getAttribute("tabindex");
    if (tabindex !== null && tabindex !== "-1") return true;
    var role = element.getAttribute("role");
    return !!(role && INTERACTIVE_ROLES.test(role));
  }
  function dragRegionFor(target) {
    var element = target;
    var first = true;
    while (element && element.nodeType === 1) {
      var mark = element.getAttribute("data-zuvi-drag-region");
      if (mark !== null) {
        if (mark === "false") return null;
        if (mark === "deep" || first) return element;
      } else if (isInteractive(element)) {
        return null;
      }
      first = false;
      element = element.parentElement;
    }
    return null;
  }
  // The move starts only once the pointer travels with the button held: a
  // window manager's move grabs the pointer and would swallow the second
  // press of a double press.
  var pendingDrag = null;
  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!dragRegionFor(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.detail === 2) {
      pendingDrag = null;
      invoke("plugin:window|internal_toggle_maximize", {}).catch(function () {});
    } else if (event.detail === 1) {
      pendingDrag = { x: event.screenX, y: event.screenY };
    }
  }, true);
  document.addEventListener("mousemove", function (event) {
    if (!pendingDrag) return;
    if ((event.buttons & 1) === 0) { pendingDrag = null; return; }
    if (Math.abs(event.screenX - pendingDrag.x) + Math.abs(event.screenY - pendingDrag.y) < 4) return;
    pendingDrag = null;
    invoke("plugin:window|start_dragging", {}).catch(function () {});
  }, true);
  document.addEventListener("mouseup", function () { pendingDrag = null; }, true);

  // Test builds report when the page first painted content (the body holds
  // only #root) for the start-up benchmark, as a wall-clock time.
  if (config.testBuild && typeof PerformanceObserver !== "undefined") {
    new PerformanceObserver(function (list, observer) {
      list.getEntries().forEach(function (entry) {
        if (entry.name !== "first-contentful-paint") return;
        observer.disconnect();
        invoke("__bench_first_paint", { epochMs: performance.timeOrigin + entry.startTime }).catch(function () {});
      });
    }).observe({ type: "paint", buffered: true });
  }
})();
)JS";

// {"timelineExports":n,"mediaDownloads":n,"ffmpegDownloads":n,"updateDownloads":n}
std::string stopped_work_json(const shell::StoppedWork& stopped) {
  using enum shell::PageWork;
  // Makes one "name":count pair, for example "mediaDownloads":2. The name goes in without
  // escaping, so it must stay a plain literal with no quotes or backslashes. The count is written
  // as a bare number, so the page can compare and add it without parsing a string.
  const auto member = [&](const char* name, shell::PageWork kind) {
    return "\"" + std::string(name) + "\":" + std::to_string(stopped.count(kind));
  };
  // A kind with nothing stopped still appears, as 0, so the page can read the four members without
  // checking that they exist. Counts of 1, 0, 2 and 0 give
  // {"timelineExports":1,"mediaDownloads":0,"ffmpegDownloads":2,"updateDownloads":0}. A new kind
  // of work needs its own member call here: the compiler will not point out one that is left out.
  return "{" + member("timelineExports", timeline_export) + "," + member("mediaDownloads", media_download) + "," +
         member("ffmpegDownloads", ffmpeg_download) + "," + member("updateDownloads", update_download) + "}";
}

}  // namespace

// Returns a complete script for one configuration. Some values also choose how the script behaves:
// an empty asset origin makes toAssetUrl return "" and keeps invoke on plain scheme requests, and
// an empty message key turns the message handler off. If window.__ZUVI_HOST__ already exists the
// script returns at once, so running it a second time in the same window changes neither the
// configuration nor the key.
std::string bridge_script(const BridgeConfig& config) {
  // The member names are the ones the page reads from __ZUVI_HOST__.config, so a rename here must
  // be made in the script too. The flags are written as bare true and false because a quoted
  // "false" would count as true in the script's test of config.testBuild. The message key is left
  // out on purpose of this object: config is visible to page scripts, while the key stays in a
  // variable inside the script's closure.
  std::string json = "{\"apiBase\":" + js_string_literal(config.api_base) +
                     ",\"webBase\":" + js_string_literal(config.web_base) +
                     ",\"version\":" + js_string_literal(config.version) +
                     ",\"assetOrigin\":" + js_string_literal(config.asset_origin) +
                     ",\"testBuild\":" + (config.test_build ? "true" : "false") +
                     ",\"reloadedAfterCrash\":" + (config.reloaded_after_crash ? "true" : "false") +
                     ",\"stoppedWork\":" + stopped_work_json(config.stopped_work) + "}";
  // A fresh copy for each call, so both placeholders are there to be found again and the shared
  // template stays unchanged.
  std::string script = script_body;
  const std::string placeholder = "__ZUVI_CONFIG__";
  // Only the first occurrence is replaced, so the placeholder must not be mentioned in the script
  // above the place where it is used, not even in a comment. If it were missing, find would return
  // npos and replace would throw std::out_of_range. The JSON object lands inside the parentheses
  // of Object.freeze, where it is read as an ordinary object literal.
  script.replace(script.find(placeholder), placeholder.size(), json);
  const std::string key_placeholder = "__ZUVI_KEY__";
  // The position has to be looked up after the first replacement: the configuration stands earlier
  // in the script, and splicing it in has moved everything behind it. The placeholder has no
  // quotes around it in the script because js_string_literal supplies them, so the line becomes a
  // normal string assignment to messageKey.
  script.replace(script.find(key_placeholder), key_placeholder.size(), js_string_literal(config.message_key));
  return script;
}

}  // namespace zuvi::host
