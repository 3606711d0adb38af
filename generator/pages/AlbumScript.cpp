#include "pages/AlbumScript.h"

namespace pq {

// The grid is justified rows without a script: each tile grows and shrinks in proportion to
// its aspect (flex-grow and flex-basis both the aspect times the row's height), so every tile
// of a row keeps one height and the row fills the width; the last row keeps its tiles' own
// size. A tile's box takes its height from its width by its aspect (held to 3:1 either way),
// so nothing moves while pictures load; the picture is fitted into it, never cut.
const char kAlbumStyleSheet[] = R"(<style>
:root{color-scheme:light dark;--row:110px;--gap:4px}
@media (max-width:359px){:root{--row:96px}}
@media (min-width:600px){:root{--row:180px;--gap:6px}}
*{box-sizing:border-box}
body{margin:0;font:16px/1.4 system-ui,sans-serif;background:#f3f3f3;color:#111}
a{color:#0a58b8}
@media (prefers-color-scheme:dark){body{background:#161616;color:#eee}a{color:#8ec2ff}}
header{padding:.75rem calc(var(--gap) + .25rem) .6rem}
h1{font-size:1.4rem;margin:0 0 .2rem;overflow-wrap:anywhere}
nav{display:flex;flex-wrap:wrap;gap:0 1.25rem}
nav a{display:inline-block;padding:.3rem 0}
.count{margin:.1rem 0 0;font-size:.9rem;opacity:.75}
.grid{display:flex;flex-wrap:wrap;align-items:flex-start;gap:var(--gap);padding:0 var(--gap) var(--gap)}
.grid::after{content:'';flex-grow:1000000}
.tile{display:block;flex-grow:var(--a);flex-basis:calc(var(--a) * var(--row));min-width:0;aspect-ratio:var(--a)}
.tile img{display:block;width:100%;height:100%;object-fit:contain;background:rgba(128,128,128,.22)}
.strip img{background:none}
.bare{display:flex;align-items:center;justify-content:center;height:100%;padding:.5rem;overflow-wrap:anywhere;background:rgba(128,128,128,.22)}
a:focus-visible,button:focus-visible{outline:3px solid #3d8bfd;outline-offset:2px}
.tile:focus-visible{outline-offset:-3px}
.viewer{position:fixed;inset:0;z-index:10;display:flex;flex-direction:column;background:#000;color:#eee}
.viewer[hidden]{display:none}
.vbar{flex:none;display:flex;align-items:center;gap:.5rem;padding:.3rem .5rem}
.vbar:last-child{padding-bottom:max(.3rem,env(safe-area-inset-bottom))}
.vinfo{flex:1;min-width:0;margin:0;font-size:.9rem;overflow-wrap:anywhere}
.vname{font-weight:bold}
#v-taken{opacity:.75}
.stage{flex:1;min-height:0;display:flex;align-items:center;justify-content:center;overflow:hidden;touch-action:pinch-zoom}
.stage img{display:block;max-width:100%;max-height:100%}
.viewer button{flex:none;min-width:44px;min-height:44px;padding:0 .6rem;font:inherit;font-size:1.5rem;line-height:1;color:inherit;background:rgba(255,255,255,.12);border:1px solid rgba(255,255,255,.3);border-radius:6px;cursor:pointer}
.viewer button:disabled{opacity:.3;cursor:default}
.original{flex:1;min-width:0;text-align:center;font-size:.9rem;color:#8ec2ff;padding:.5rem 0}
@media (prefers-reduced-motion:no-preference){.viewer{animation:pq-fade .15s ease-out}}
@keyframes pq-fade{from{opacity:0}}
</style>)";

// The viewer. The address names the photograph shown ("album.html#" and its key): opening the
// viewer adds one step to the history, so Back closes it; the next and previous photographs
// replace the address. No network call but the pictures themselves: the page works over
// file:// as from a web host.
const char kAlbumScript[] = R"(<script>
(function () {
  'use strict';
  var photos = JSON.parse(document.getElementById('album-data').textContent);
  var $ = function (id) { return document.getElementById(id); };
  var grid = $('grid'), main = $('album'), viewer = $('viewer'), stage = $('v-stage');
  var img = $('v-img'), prev = $('v-prev'), next = $('v-next'), closer = $('v-close');
  var tiles = grid.querySelectorAll('a.tile'), byKey = new Map(), hex = '0123456789ABCDEF';
  var current = -1, pushed = false, ahead = [], start = null;
  photos.forEach(function (p, i) { byKey.set(p.k, i); });

  // Everything on the first screen loads at once, however large the screen.
  var lazy = grid.querySelectorAll('img[loading="lazy"]');
  for (var n = 0; n < lazy.length && lazy[n].getBoundingClientRect().top < innerHeight; ++n) {
    lazy[n].loading = 'eager';
  }

  function unreserved(c) { return /^[A-Za-z0-9._~-]$/.test(c); }
  function escaped(b) { return '%' + hex.charAt(b >> 4) + hex.charAt(b & 15); }
  // Any spelling of an address's fragment to a photograph's key: each byte percent-encoded
  // but the unreserved characters, as the page writes the keys.
  function keyOf(text) {
    var out = '', encoder = new TextEncoder();
    for (var i = 0; i < text.length;) {
      var c = text.charAt(i);
      if (c === '%' && /^[0-9A-Fa-f]{2}$/.test(text.substr(i + 1, 2))) {
        var b = parseInt(text.substr(i + 1, 2), 16), ch = String.fromCharCode(b);
        out += unreserved(ch) ? ch : escaped(b);
        i += 3;
        continue;
      }
      var cp = String.fromCodePoint(text.codePointAt(i));
      i += cp.length;
      if (unreserved(cp)) { out += cp; continue; }
      var bytes = encoder.encode(cp);
      for (var j = 0; j < bytes.length; ++j) out += escaped(bytes[j]);
    }
    return out;
  }
  function shownKey() { return keyOf(location.hash.slice(1)); }

  // The display copy fitted to the stage, never larger than its own pixels.
  function fit() {
    if (current < 0) return;
    var p = photos[current];
    var scale = Math.min(1, stage.clientWidth / p.w, stage.clientHeight / p.h);
    img.style.width = Math.max(1, Math.floor(p.w * scale)) + 'px';
    img.style.height = Math.max(1, Math.floor(p.h * scale)) + 'px';
  }
  function fetchAhead(i) {
    if (i < 0 || i >= photos.length) return;
    var picture = new Image();
    picture.src = photos[i].d;
    ahead.push(picture);
    if (ahead.length > 4) ahead.shift();
  }
  function show(i) {
    var p = photos[i];
    if (viewer.hidden) {
      viewer.hidden = false;
      main.inert = true;
      main.setAttribute('aria-hidden', 'true');
      closer.focus();
    }
    current = i;
    if (img.getAttribute('src') !== p.d) {
      img.removeAttribute('src');
      img.width = p.w;
      img.height = p.h;
      img.src = p.d;
    }
    img.alt = p.n;
    fit();
    $('v-name').textContent = p.n;
    $('v-count').textContent = (i + 1) + ' of ' + photos.length;
    $('v-taken').textContent = p.t;
    $('v-taken').hidden = !p.t;
    $('v-original').href = p.o;
    $('v-original').textContent = p.s;
    prev.disabled = i === 0;
    next.disabled = i === photos.length - 1;
    fetchAhead(i + 1);
    fetchAhead(i - 1);
  }
  function hide() {
    if (viewer.hidden) return;
    viewer.hidden = true;
    main.inert = false;
    main.removeAttribute('aria-hidden');
    img.removeAttribute('src');
    if (tiles[current]) tiles[current].focus();
    current = -1;
  }
  function fromAddress() {
    var i = location.hash.length > 1 ? byKey.get(shownKey()) : undefined;
    if (i === undefined) {
      pushed = false;
      hide();
    } else {
      show(i);
    }
  }
  function open(i) {
    if (shownKey() !== photos[i].k) {
      pushed = true;
      location.hash = photos[i].k;
    }
    show(i);
  }
  function go(i) {
    if (current < 0) return;
    i = Math.max(0, Math.min(photos.length - 1, i));
    if (i === current) return;
    location.replace('#' + photos[i].k);
    show(i);
  }
  function close() {
    if (viewer.hidden) return;
    if (pushed) {
      pushed = false;
      history.back();
    } else {
      try {
        history.replaceState(history.state, '', location.pathname + location.search);
      } catch (e) {
        location.replace('#');
      }
    }
    hide();
  }

  grid.addEventListener('click', function (e) {
    var tile = e.target.closest('a.tile');
    if (!tile || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    open(Number(tile.getAttribute('data-i')));
  });
  prev.addEventListener('click', function () { go(current - 1); });
  next.addEventListener('click', function () { go(current + 1); });
  closer.addEventListener('click', close);
  document.addEventListener('keydown', function (e) {
    if (viewer.hidden || e.altKey || e.ctrlKey || e.metaKey) return;
    switch (e.key) {
      case 'ArrowRight': go(current + 1); break;
      case 'ArrowLeft': go(current - 1); break;
      case 'Home': go(0); break;
      case 'End': go(photos.length - 1); break;
      case 'Escape': close(); break;
      default: return;
    }
    e.preventDefault();
  });
  // A swipe: a stroke mostly sideways, longer than 40 px.
  stage.addEventListener('pointerdown', function (e) { start = { x: e.clientX, y: e.clientY }; });
  stage.addEventListener('pointercancel', function () { start = null; });
  stage.addEventListener('pointerup', function (e) {
    if (!start) return;
    var dx = e.clientX - start.x, dy = e.clientY - start.y;
    start = null;
    if (Math.abs(dx) > 40 && Math.abs(dx) > 1.5 * Math.abs(dy)) go(current + (dx < 0 ? 1 : -1));
  });
  img.draggable = false;
  window.addEventListener('resize', fit);
  window.addEventListener('hashchange', fromAddress);
  fromAddress();
})();
</script>)";

}  // namespace pq
