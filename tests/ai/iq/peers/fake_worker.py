# A stand-in for the IQ worker process: the server's MCP endpoint as the worker bridge reaches it, POST /mcp with a
# JSON-RPC "tools/call" of the catalogue's CallTool meta-tool. It answers as the server does, with the called tool's
# payload as the first text item of the result; the payload echoes the tool name and its arguments so a test can see
# what arrived, except for the bridge's ping (SystemTools::GetBaseDir), which gets a base folder as the server
# answers it. Queued raw replies (fake_http) stand for the answers of a failing worker or of another program.
import json

import fake_http

BASE_DIR = "C:\\Varnholt\\"


def rpc_error(rid, code, message):
    return 200, {"jsonrpc": "2.0", "id": rid, "error": {"code": code, "message": message}}


def route(req):
    if (req.method, req.path) != ("POST", "/mcp"):
        return 404, {"error": "Unknown request URL: %s %s" % (req.method, req.path)}
    body = req.json_object()
    if body is None or body.get("jsonrpc") != "2.0":
        return rpc_error(None, -32700, "Parse error")
    rid = body.get("id")
    if body.get("method") != "tools/call":
        return rpc_error(rid, -32601, "Method not found")
    params = body.get("params") or {}
    if params.get("name") != "ToolCatalog.CallTool":
        return rpc_error(rid, -32602, "Unknown tool")
    args = params.get("arguments") or {}
    if args.get("tool_name") == "SystemTools::GetBaseDir":
        payload = BASE_DIR
    else:
        payload = json.dumps({"status": "ok", "tool": args.get("tool_name"), "arguments": args.get("arguments")})
    return 200, {"jsonrpc": "2.0", "id": rid,
                 "result": {"status": "COMPLETED", "content": [{"type": "text", "text": payload}]}}


fake_http.FakeService(route, "").run(announce)
