// The text a browser page's capture saves: the selection when there is one, else the whole body.
(() => {
  const selected = window.getSelection()?.toString() || '';
  const text = selected.trim() ? selected : (document.body?.innerText || '');
  return {
    url: location.href,
    // A cut that splits a surrogate pair would leave half a character.
    title: document.title.slice(0, 160).replace(/[\uD800-\uDBFF]$/, ''),
    text: text.slice(0, 40001),
    mode: selected.trim() ? 'selection' : 'page'
  };
})()
