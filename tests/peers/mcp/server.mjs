// A small MCP server on the TypeScript SDK for the client tests and the benchmark.
// Usage: node server.mjs stdio | node server.mjs http (listens on 127.0.0.1, prints "LISTENING <port>").
import http from 'node:http';
import { McpServer, createMcpHandler, fromJsonSchema } from '@modelcontextprotocol/server';
import { serveStdio } from '@modelcontextprotocol/server/stdio';

const pageSize = 2;

function makeServer() {
    const server = new McpServer({ name: 'vellumbry-test-server', version: '1.0.0' },
        { capabilities: { tools: {}, resources: {}, prompts: {} } });
    server.registerTool('echo', {
        description: 'Echoes its text.',
        inputSchema: fromJsonSchema({ type: 'object', properties: { text: { type: 'string' } }, required: ['text'] }),
    }, async ({ text }) => ({ content: [{ type: 'text', text }] }));
    server.registerTool('weather', {
        description: 'Structured content and a resource link.',
        inputSchema: fromJsonSchema({ type: 'object', properties: { city: { type: 'string' } } }),
        outputSchema: fromJsonSchema({ type: 'object', properties: { city: { type: 'string' }, celsius: { type: 'number' } } }),
    }, async ({ city }) => ({
        content: [{ type: 'text', text: `${city}: 21` }, { type: 'resource_link', uri: 'test://notes/1', name: 'note 1' }],
        structuredContent: { city, celsius: 21 },
    }));
    server.registerTool('sleep', {
        description: 'Waits for the given milliseconds.',
        inputSchema: fromJsonSchema({ type: 'object', properties: { ms: { type: 'number' } } }),
    }, async ({ ms }) => { await new Promise(done => setTimeout(done, ms)); return { content: [{ type: 'text', text: 'slept' }] }; });
    for (let i = 1; i <= 5; i++) {
        server.registerResource(`note ${i}`, `test://notes/${i}`, { mimeType: 'text/plain' },
            async uri => ({ contents: [{ uri: uri.href, mimeType: 'text/plain', text: `Note ${i}` }] }));
    }
    server.registerPrompt('greet', {
        description: 'Greets someone.',
        argsSchema: fromJsonSchema({ type: 'object', properties: { name: { type: 'string' } }, required: ['name'] }),
    }, ({ name }) => ({ messages: [{ role: 'user', content: { type: 'text', text: `Hello, ${name}!` } }] }));
    return server;
}

if (process.argv[2] === 'http') {
    const handler = createMcpHandler(makeServer);
    const app = http.createServer(async (req, res) => {
        const chunks = [];
        for await (const chunk of req) chunks.push(chunk);
        const body = chunks.length && req.method !== 'GET' && req.method !== 'HEAD' ? Buffer.concat(chunks) : undefined;
        const request = new Request(`http://${req.headers.host}${req.url}`, { method: req.method, headers: req.headers, body });
        const response = await handler.fetch(request);
        res.writeHead(response.status, Object.fromEntries(response.headers));
        if (response.body) for await (const chunk of response.body) res.write(chunk);
        res.end();
    });
    app.listen(0, '127.0.0.1', () => console.log(`LISTENING ${app.address().port}`));
} else {
    serveStdio(makeServer);
}
