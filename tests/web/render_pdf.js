// Two more PDF renderers for the tests: pdf.js (Debian's libjs-pdf, in headless chromium) and
// pdfium (its WebAssembly build from the npm registry, installed by tools/install-npm.sh).
//   node render_pdf.js pdfjs|pdfium PDF PAGE OUT DPI...   page PAGE (from 1) at each DPI into
//                                                         OUT-DPI.pgm (8-bit grey)
//   node render_pdf.js pdfjs-text PDF PAGE                the page's text as pdf.js's
//                                                         getTextContent gives it, an item a line
// pdf.js renders at the scale DPI / 72 into a canvas; pdfium through
// FPDF_RenderPageBitmapWithMatrix with the matrix of that scale, so neither rounds the page's
// size to whole pixels before it scales.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve, Browser } = require('./browser');

const PDFJS = process.env.TAXCALC_PDFJS || '/usr/share/javascript/pdf/build';
const PDFIUM = path.join(__dirname, 'node_modules', '@embedpdf', 'pdfium', 'dist');

function writePgm(file, width, height, grey) {
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P5\n${width} ${height}\n255\n`), grey]));
}

// pdf.js in a page of its own beside the PDF: the page's pictures as grey bytes (base64), or
// its text items.
async function withPdfjs(pdf, work) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'taxcalc-pdfjs-'));
  const browser = await Browser.launch();
  let server;
  try {
    for (const f of ['pdf.js', 'pdf.worker.js']) fs.copyFileSync(path.join(PDFJS, f), path.join(dir, f));
    fs.copyFileSync(pdf, path.join(dir, 'doc.pdf'));
    fs.writeFileSync(path.join(dir, 'index.html'), `<!doctype html><meta charset="utf-8">
<script src="pdf.js"></script>
<script>
pdfjsLib.GlobalWorkerOptions.workerSrc = 'pdf.worker.js';
const loaded = pdfjsLib.getDocument('doc.pdf').promise;
async function render(number, dpi) {
  const page = await (await loaded).getPage(number);
  const viewport = page.getViewport({ scale: dpi / 72 });
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  const context = canvas.getContext('2d');
  context.fillStyle = '#fff';
  context.fillRect(0, 0, canvas.width, canvas.height);
  await page.render({ canvasContext: context, viewport }).promise;
  const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i + 1]);
  return { width: canvas.width, height: canvas.height, grey: btoa(text) };
}
async function text(number) {
  const page = await (await loaded).getPage(number);
  const content = await page.getTextContent();
  return content.items.map((item) => item.str).join('\\n');
}
</script>`);
    server = await serve(dir);
    const page = await browser.newPage();
    await page.goto(server.url);
    return await work(page);
  } finally {
    if (server) await server.close();
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function pdfjs(pdf, number, out, dpis) {
  await withPdfjs(pdf, async (page) => {
    for (const dpi of dpis) {
      const r = await page.evaluate(`render(${number}, ${dpi})`);
      writePgm(`${out}-${dpi}.pgm`, r.width, r.height, Buffer.from(r.grey, 'base64'));
    }
  });
}

async function pdfium(pdf, number, out, dpis) {
  const { init } = require(path.join(PDFIUM, 'index.cjs'));
  const m = await init({ wasmBinary: fs.readFileSync(path.join(PDFIUM, 'pdfium.wasm')) });
  m.PDFiumExt_Init();
  const heap = () => m.pdfium.HEAPU8;
  const bytes = fs.readFileSync(pdf);
  const data = m.pdfium.wasmExports.malloc(bytes.length);
  heap().set(bytes, data);
  const doc = m.FPDF_LoadMemDocument(data, bytes.length, '');
  if (!doc) throw new Error(`pdfium cannot open ${pdf}`);
  const page = m.FPDF_LoadPage(doc, number - 1);
  const widthPt = m.FPDF_GetPageWidthF(page), heightPt = m.FPDF_GetPageHeightF(page);
  const floats = m.pdfium.wasmExports.malloc(40);
  for (const dpi of dpis) {
    const scale = dpi / 72;
    const width = Math.floor(widthPt * scale), height = Math.floor(heightPt * scale);
    const bitmap = m.FPDFBitmap_Create(width, height, 0);
    m.FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xffffffff);
    // The matrix (a b c d e f) and the clip (left top right bottom), as floats.
    [scale, 0, 0, scale, 0, 0, 0, 0, width, height].forEach((v, i) => m.pdfium.setValue(floats + 4 * i, v, 'float'));
    m.FPDF_RenderPageBitmapWithMatrix(bitmap, page, floats, floats + 24, 0);
    const buffer = m.FPDFBitmap_GetBuffer(bitmap), stride = m.FPDFBitmap_GetStride(bitmap);
    const grey = Buffer.alloc(width * height);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) grey[y * width + x] = heap()[buffer + y * stride + 4 * x + 1];
    }
    writePgm(`${out}-${dpi}.pgm`, width, height, grey);
    m.FPDFBitmap_Destroy(bitmap);
  }
  m.FPDF_ClosePage(page);
  m.FPDF_CloseDocument(doc);
}

async function main() {
  const [what, pdf, page, out, ...dpis] = process.argv.slice(2);
  if (what === 'pdfjs-text' && pdf && page) {
    process.stdout.write(await withPdfjs(pdf, (p) => p.evaluate(`text(${Number(page)})`)) + '\n');
  } else if ((what === 'pdfjs' || what === 'pdfium') && out && dpis.length) {
    await (what === 'pdfjs' ? pdfjs : pdfium)(pdf, Number(page), out, dpis.map(Number));
  } else {
    process.stderr.write('usage: render_pdf.js pdfjs|pdfium PDF PAGE OUT DPI... | pdfjs-text PDF PAGE\n');
    process.exit(2);
  }
}

main().catch((e) => {
  process.stderr.write(`${e.stack || e}\n`);
  process.exit(1);
});
