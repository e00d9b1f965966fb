// A JUnit reporter for node:test, so that scripts/test counts the real-client tests like every other test.
// (The built-in junit reporter is missing from older Node releases.)

function escapeXml(text) {
  return String(text).replace(/[<>&"']/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c]);
}

export default async function* junitReporter(source) {
  const cases = [];
  for await (const event of source) {
    if (event.type !== 'test:pass' && event.type !== 'test:fail') continue;
    const data = event.data;
    if (data.details?.type === 'suite') continue;
    const seconds = (data.details?.duration_ms ?? 0) / 1000;
    let body = '';
    if (data.skip || data.todo) {
      body = `<skipped message=${JSON.stringify(escapeXml(data.skip === true ? 'skipped' : data.skip || data.todo))}/>`;
    } else if (event.type === 'test:fail') {
      const error = data.details?.error;
      const text = error?.cause?.stack ?? error?.stack ?? String(error);
      body = `<failure message="failed">${escapeXml(text)}</failure>`;
    }
    cases.push(`  <testcase name="${escapeXml(data.name)}" time="${seconds.toFixed(3)}">${body}</testcase>`);
  }
  yield '<?xml version="1.0" encoding="UTF-8"?>\n<testsuites><testsuite name="node">\n';
  yield cases.join('\n') + '\n';
  yield '</testsuite></testsuites>\n';
}
