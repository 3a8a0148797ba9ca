// A loopback HTTPS server for the download tests that speaks HTTP/2 and
// HTTP/1.1, offering both by ALPN, so that a test sees which one a client
// chose and how a reply cut by the server reaches it on either.
//
//   node http2_server.mjs <certificate file> <key file>
//
// Listens on a free port of 127.0.0.1 and prints that port on a line of its
// own once it takes connections; then one line for each request as it
// arrives: "request <HTTP version> <path>". Runs until it is killed.
//
//   /reset-cancel    a reply without a length that ends after 1,000 bytes
//   /reset-no-error  of 'r' by a reset: on HTTP/2 the stream reset with
//                    CANCEL or with NO_ERROR, before any frame ends it; on
//                    HTTP/1.1 the connection closed before the last chunk
//   /large           8 MiB with a length, byte i being i % 251
import fs from 'node:fs';
import http2 from 'node:http2';

const [certificateFile, keyFile] = process.argv.slice(2);
if (!certificateFile || !keyFile) {
  process.stderr.write('usage: node http2_server.mjs <certificate file> <key file>\n');
  process.exit(2);
}

const cutBytes = 1000;
const largeBytes = 8 * 1024 * 1024;

function pattern(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) bytes[i] = i % 251;
  return bytes;
}
const large = pattern(largeBytes);

// The reset's code on HTTP/2, by path.
const resets = new Map([
  ['/reset-cancel', http2.constants.NGHTTP2_CANCEL],
  ['/reset-no-error', http2.constants.NGHTTP2_NO_ERROR],
]);

function reset(request, response, code) {
  response.writeHead(200, { 'content-type': 'application/octet-stream' });
  response.write(Buffer.alloc(cutBytes, 'r'), () => {
    if (request.httpVersionMajor === 2) {
      response.stream.close(code);
    } else {
      response.socket.destroy();
    }
  });
}

const server = http2.createSecureServer(
  { cert: fs.readFileSync(certificateFile), key: fs.readFileSync(keyFile), allowHTTP1: true },
  (request, response) => {
    const path = request.url.split('?')[0];
    process.stdout.write(`request ${request.httpVersion} ${path}\n`);
    if (resets.has(path)) {
      reset(request, response, resets.get(path));
    } else if (path === '/large') {
      response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(large.length) });
      response.end(large);
    } else {
      response.writeHead(404, { 'content-length': '0' });
      response.end();
    }
  },
);
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
