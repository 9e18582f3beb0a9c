// Starts @modelcontextprotocol/server-everything over SSE or Streamable HTTP on 127.0.0.1 only,
// on a port the system picks; prints "LISTENING <port>" once it listens. The server itself has
// no host setting, so every listen is pinned to the loopback address here.
import net from 'node:net';

const listen = net.Server.prototype.listen;
net.Server.prototype.listen = function (...args) {
    const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
    return listen.call(this, 0, '127.0.0.1', () => {
        console.log(`LISTENING ${this.address().port}`);
        callback?.();
    });
};
const transport = process.argv[2];
await import(`@modelcontextprotocol/server-everything/dist/transports/${transport}.js`);
