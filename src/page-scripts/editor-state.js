// Answers {dirty, blocked} from an editor window's ".timeline-editor".
(function () {
  const editor = document.querySelector(".timeline-editor");
  return {
    dirty: !!editor && editor.getAttribute("data-lumaform-editor-dirty") === "true",
    blocked: !!editor && editor.getAttribute("data-lumaform-editor-blocked") === "true"
  };
})();
