// Converts an OpenAPI description to a Postman collection with Postman's own converter, for the
// import benchmark: prints the seconds the conversion took (the file read included, the start
// of node and the loading of the converter not) and the number of requests it made.
'use strict';

const fs = require('fs');
const Converter = require('openapi-to-postmanv2');

function countRequests(items) {
  let count = 0;
  for (const item of items || []) {
    count += item.item ? countRequests(item.item) : 1;
  }
  return count;
}

const file = process.argv[2];
const start = process.hrtime.bigint();
const data = fs.readFileSync(file, 'utf8');
Converter.convert({ type: 'string', data }, { folderStrategy: 'Tags' }, (error, result) => {
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (error || !result.result) {
    console.error(error ? error.message : result.reason);
    process.exit(1);
  }
  const requests = countRequests(result.output[0].data.item);
  console.log(JSON.stringify({ seconds, requests }));
});
