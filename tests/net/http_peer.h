// A local HTTP (and optionally HTTPS) test server in Debian's python3 for the outgoing-client tests. Routes:
//   /echo...        200, JSON {"method","path","headers":[[name,value],...],"body":base64 of the request body}
//   /status/N       status N; the body is the query after "body=" (percent-decoded), Content-Type text/plain
//   /count/K        200 "hit N" where N counts the requests for K so far (shows what reached the network)
//   /redirect       302 to /echo/redirected
//   /hang           sends nothing for 30 s
//   /slow/MS        waits MS milliseconds, then answers like /echo
//   /chunked        200 with a chunked body "alpha-beta-gamma"
//   /gzip           200 with gzip bytes of "squeezed" and Content-Encoding gzip (no Accept-Encoding needed)
//   /charset/CS     200; the body is "caf\xe9" encoded in CS; Content-Type text/plain; charset=CS
//   /notype         200 "x" without a Content-Type header
//   /bytes/N        200 with N deterministic bytes (byte i = i*7 mod 251)
//   /short          Content-Length 1000, sends 10 bytes and closes
// With https set, the peer also makes a throwaway CA and three HTTPS servers with openssl: "good" (CA-signed,
// localhost and 127.0.0.1), "rogue" (signed by a CA nobody trusts) and "wronghost" (CA-signed for another name).
// It announces the HTTP port first, then (HTTPS) the good, rogue and wronghost ports and the CA certificate in
// Base64 DER.
#pragma once

#include <string>

#include "support/peer_process.h"

namespace nettest {

constexpr char kHttpPeerScript[] = R"PY(
import base64,gzip,http.server,json,os,shutil,socketserver,ssl,subprocess,tempfile,threading,time,urllib.parse
counts={}
lock=threading.Lock()
class H(http.server.BaseHTTPRequestHandler):
    protocol_version='HTTP/1.1'
    def log_message(self,*a): pass
    def handle_expect_100(self):
        # Answers without the interim "100 Continue" (a server may): Wine's WinHTTP fails on that interim
        # response (12152), where Windows reads past it.
        return True
    def body_in(self):
        n=int(self.headers.get('Content-Length') or 0)
        if self.headers.get('Transfer-Encoding','').lower()=='chunked':
            out=b''
            while True:
                size=int(self.rfile.readline().split(b';')[0],16)
                if size==0:
                    self.rfile.readline(); return out
                out+=self.rfile.read(size); self.rfile.readline()
        return self.rfile.read(n) if n else b''
    def send(self,code,body,ctype='application/json',extra=()):
        self.send_response(code)
        if ctype: self.send_header('Content-Type',ctype)
        for k,v in extra: self.send_header(k,v)
        self.send_header('Content-Length',str(len(body)))
        self.end_headers()
        if self.command!='HEAD': self.wfile.write(body)
    def echo(self,body):
        doc={'method':self.command,'path':self.path,'headers':[[k,v] for k,v in self.headers.items()],
             'body':base64.b64encode(body).decode()}
        self.send(200,json.dumps(doc).encode())
    def route(self):
        body=self.body_in()
        p=urllib.parse.urlsplit(self.path)
        parts=p.path.split('/')
        if parts[1]=='echo': return self.echo(body)
        if parts[1]=='status':
            text=urllib.parse.unquote(p.query[5:]) if p.query.startswith('body=') else ''
            return self.send(int(parts[2]),text.encode(),'text/plain')
        if parts[1]=='count':
            with lock:
                counts[parts[2]]=counts.get(parts[2],0)+1; n=counts[parts[2]]
            return self.send(200,('hit %d'%n).encode(),'text/plain')
        if parts[1]=='redirect':
            return self.send(302,b'moved','text/plain',[('Location','/echo/redirected')])
        if parts[1]=='hang':
            time.sleep(30); return
        if parts[1]=='slow':
            time.sleep(int(parts[2])/1000.0); return self.echo(body)
        if parts[1]=='chunked':
            self.send_response(200); self.send_header('Content-Type','text/plain')
            self.send_header('Transfer-Encoding','chunked'); self.end_headers()
            for piece in (b'alpha-',b'beta-',b'gamma'):
                self.wfile.write(b'%x\r\n%s\r\n'%(len(piece),piece))
            self.wfile.write(b'0\r\n\r\n'); return
        if parts[1]=='gzip':
            return self.send(200,gzip.compress(b'squeezed'),'text/plain',[('Content-Encoding','gzip')])
        if parts[1]=='charset':
            return self.send(200,'caf\u00e9'.encode(parts[2]),'text/plain; charset='+parts[2])
        if parts[1]=='notype': return self.send(200,b'x',None)
        if parts[1]=='bytes':
            return self.send(200,bytes((i*7)%251 for i in range(int(parts[2]))),'application/octet-stream')
        if parts[1]=='short':
            self.send_response(200); self.send_header('Content-Length','1000'); self.end_headers()
            self.wfile.write(b'0123456789'); self.wfile.flush()
            self.close_connection=True; return
        self.send(404,b'{"error":"no route"}')
    do_GET=do_POST=do_PUT=do_PATCH=do_DELETE=do_HEAD=route
class S(socketserver.ThreadingMixIn,http.server.HTTPServer):
    daemon_threads=True
def serve(ctx=None):
    srv=S(('127.0.0.1',0),H)
    if ctx: srv.socket=ctx.wrap_socket(srv.socket,server_side=True)
    threading.Thread(target=srv.serve_forever,daemon=True).start()
    return srv.server_address[1]
announce(serve())
if HTTPS:
    d=tempfile.mkdtemp()
    def ossl(*a): subprocess.run(['/usr/bin/openssl']+list(a),cwd=d,check=True,capture_output=True)
    def ca(name):
        ossl('req','-x509','-newkey','rsa:2048','-nodes','-keyout',name+'.key','-out',name+'.pem','-days','2',
             '-subj','/CN=Varnholt Test '+name,'-addext','basicConstraints=critical,CA:TRUE',
             '-addext','keyUsage=critical,keyCertSign,cRLSign')
    def leaf(name,ca_name,san):
        ossl('req','-newkey','rsa:2048','-nodes','-keyout',name+'.key','-out',name+'.csr','-subj','/CN='+name)
        open(os.path.join(d,name+'.ext'),'w').write('subjectAltName='+san+'\nextendedKeyUsage=serverAuth\n')
        ossl('x509','-req','-in',name+'.csr','-CA',ca_name+'.pem','-CAkey',ca_name+'.key','-CAcreateserial',
             '-out',name+'.pem','-days','2','-extfile',name+'.ext')
    def ctx(name):
        c=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        c.load_cert_chain(os.path.join(d,name+'.pem'),os.path.join(d,name+'.key'))
        return c
    ca('trusted'); ca('rogue')
    leaf('good','trusted','DNS:localhost,IP:127.0.0.1')
    leaf('bad','rogue','DNS:localhost,IP:127.0.0.1')
    leaf('other','trusted','DNS:not-this-host.invalid')
    ports=[serve(ctx('good')),serve(ctx('bad')),serve(ctx('other'))]
    der=ssl.PEM_cert_to_DER_cert(open(os.path.join(d,'trusted.pem')).read())
    shutil.rmtree(d)
    for port in ports: announce(port)
    announce(base64.b64encode(der).decode())
threading.Event().wait()
)PY";

// Starts the peer; port() is its HTTP port, 0 when it did not start.
class HttpPeer {
  public:
    explicit HttpPeer(bool https = false) {
        const std::string script = std::string("HTTPS=") + (https ? "True" : "False") + "\n" + kHttpPeerScript;
        if (!peer_.Start(script)) {
            return;
        }
        port_ = peer_.ReadPort();
        if (https) {
            goodPort_ = peer_.ReadPort(30000);
            roguePort_ = peer_.ReadPort();
            wrongHostPort_ = peer_.ReadPort();
            caBase64_ = peer_.ReadLine();
        }
    }
    int port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int goodPort() const { return goodPort_; }
    int roguePort() const { return roguePort_; }
    int wrongHostPort() const { return wrongHostPort_; }
    const std::string& caBase64() const { return caBase64_; }

  private:
    testenv::PythonPeer peer_;
    int port_ = 0;
    int goodPort_ = 0;
    int roguePort_ = 0;
    int wrongHostPort_ = 0;
    std::string caBase64_;
};

}  // namespace nettest
