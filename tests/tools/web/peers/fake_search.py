# Fake of the two web search services and of the pages they find, for the web tool tests, built on
# tests/support/peers/fake_http.py (the server, the request log, queued replies and the /_ctl/ routes). Plain HTTP
# on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real services answer:
#   POST /search (the JSON search API) needs the header "X-API-KEY: <the configured key>" (else 403 with the
#   service's error document) and a JSON object body with "q" (string) and optionally "num" (integer 1..100); a
#   wrong body gives 400. The answer is {"searchParameters": {...}, "organic": [{"title", "link", "snippet",
#   "position"}]}, at most num results.
#   GET /html/?q=<query> (the HTML search page) answers text/html with the results in the page's markup: each result
#   a div of class "result" with the title link (class "result__a") through the page's redirect whose "uddg"
#   parameter holds the address, a display link and a snippet link (class "result__snippet"); an advertising block
#   comes first. The query's words are set in bold in titles and snippets, as the real page does.
#   GET /page/<name>: the page configured for that path, else 404.
#
# Test set-up (POST /_ctl/setup): {"key", "results": {query: [[title, link, snippet], ...]}, "pages": {path:
# {"status", "content_type", "body"}}}; a query without an entry has no results. The log entry of a search adds
# "query" (the query it asked for, also when the search was refused).
import html
import json
import urllib.parse

import fake_http

config = {"results": {}, "pages": {}}


def setup(cfg):
    config["results"] = cfg.get("results", {})
    config["pages"] = cfg.get("pages", {})


def results_for(query, count):
    return config["results"].get(query, [])[:count]


def api_search(req):
    body = req.json_object()
    if body is not None and isinstance(body.get("q"), str):
        req.note(query=body["q"])
    if req.headers.get("X-API-KEY") != req.key:
        return 403, {"message": "Unauthorized.", "statusCode": 403}
    if body is None or not isinstance(body.get("q"), str) or set(body) - {"q", "num"}:
        return 400, {"message": "Bad request.", "statusCode": 400}
    num = body.get("num", 10)
    if isinstance(num, bool) or not isinstance(num, int) or not 1 <= num <= 100:
        return 400, {"message": "num must be an integer 1..100.", "statusCode": 400}
    organic = [{"title": t, "link": l, "snippet": s, "position": i + 1}
               for i, (t, l, s) in enumerate(results_for(body["q"], num))]
    return 200, {"searchParameters": {"q": body["q"], "type": "search", "engine": "google"}, "organic": organic}


def bold(text, query):
    out = html.escape(text)
    for word in query.split():
        out = out.replace(html.escape(word), "<b>" + html.escape(word) + "</b>")
    return out


def result_block(title, link, snippet, query):
    target = "//duckduckgo.com/l/?uddg=" + urllib.parse.quote(link, safe="") + "&amp;rut=0f3a"
    return ('<div class="result results_links results_links_deep web-result ">\n'
            '  <div class="links_main links_deep result__body">\n'
            '    <h2 class="result__title">\n'
            '      <a rel="nofollow" class="result__a" href="%s">%s</a>\n'
            '    </h2>\n'
            '    <div class="result__extras"><div class="result__extras__url">\n'
            '      <a class="result__url" href="%s">%s</a></div></div>\n'
            '    <a class="result__snippet" href="%s">%s</a>\n'
            '    <div class="clear"></div>\n'
            '  </div>\n'
            '</div>\n') % (target, bold(title, query), target, html.escape(link), target, bold(snippet, query))


def html_search(req, query):
    req.note(query=query)
    ad = ('<div class="result results_links results_links_deep result--ad ">\n'
          '  <div class="links_main links_deep result__body"><h2 class="result__title">\n'
          '    <a rel="nofollow" class="result__a" href="https://duckduckgo.com/y.js?ad_domain=shop.example">'
          'Buy now</a></h2>\n'
          '    <a class="result__snippet" href="https://duckduckgo.com/y.js?ad_domain=shop.example">Sponsored</a>\n'
          '  </div>\n</div>\n')
    blocks = "".join(result_block(t, l, s, query) for t, l, s in results_for(query, 30))
    page = ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>%s at DuckDuckGo</title>'
            '<style>.result{margin:0}</style></head>\n<body class="body--html">\n<div class="serp__results">'
            '<div id="links" class="results">\n%s%s</div></div>\n</body></html>\n') % (html.escape(query), ad, blocks)
    return 200, "text/html; charset=UTF-8", page.encode("utf-8")


def route(req):
    parts = urllib.parse.urlsplit(req.path)
    if req.method == "POST" and parts.path == "/search":
        return api_search(req)
    if req.method == "GET" and parts.path == "/html/":
        return html_search(req, urllib.parse.parse_qs(parts.query).get("q", [""])[0])
    page = config["pages"].get(parts.path)
    if req.method == "GET" and page is not None:
        return page.get("status", 200), page.get("content_type", "text/html; charset=utf-8"), \
            page["body"].encode("utf-8")
    return 404, "text/plain", b"Not found"


fake_http.FakeService(route, "search-key", on_setup=setup).run(announce)
