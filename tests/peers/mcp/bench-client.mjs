// The TypeScript SDK client's side of the MCP benchmark: 1,000 sequential tools/call echo calls
// over stdio to server.mjs; prints "MICROSECONDS_PER_CALL <n>".
import { Client } from '@modelcontextprotocol/client';
import { StdioClientTransport } from '@modelcontextprotocol/client/stdio';
import { fileURLToPath } from 'node:url';

const calls = Number(process.argv[2] ?? 1000);
const server = fileURLToPath(new URL('./server.mjs', import.meta.url));
const transport = new StdioClientTransport({ command: process.execPath, args: [server, 'stdio'] });
const client = new Client({ name: 'bench', version: '1.0.0' });
await client.connect(transport);
await client.callTool({ name: 'echo', arguments: { text: 'warm' } });
const start = process.hrtime.bigint();
for (let i = 0; i < calls; i++)
    await client.callTool({ name: 'echo', arguments: { text: `call ${i}` } });
const elapsed = Number(process.hrtime.bigint() - start) / 1000;
console.log(`MICROSECONDS_PER_CALL ${elapsed / calls}`);
await client.close();
