# SMTP test peer for the mail client tests, run through testenv::PythonPeer (which defines `announce`).
# Announces, one per line: the folder where received messages are saved, then the ports of
#   plain    - plain SMTP offering STARTTLS and AUTH (PLAIN, LOGIN) also without TLS
#   implicit - TLS from the first byte, AUTH
#   notls    - plain SMTP without TLS (answers STARTTLS with 454)
#   greet554 - a raw server that greets with 554 and closes
#   longreply - a raw server whose greeting has 45 continuation lines before its last line
#   dropper  - a raw server that closes as soon as it has read something (a TLS handshake gets no answer)
#   auth503  - a raw server without TLS that ends every AUTH with 503 (bad sequence): AUTH PLAIN at once, AUTH
#              LOGIN after the user name; other commands get 250
# Each message is saved as <n>.eml (the data as received, after dot-unstuffing) with <n>.json beside it
# (envelope sender, recipients, TLS flag and the AUTH mechanism and user of the session).
# The fixed test account: user "tester", password 'pa"ss\word' (a quote and a backslash on purpose).
import asyncio, json, os, socket, ssl, subprocess, tempfile, threading
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

USER = b"tester"
PASSWORD = b'pa"ss\\word'
folder = tempfile.mkdtemp(prefix="mailpeer_")
os.chmod(folder, 0o755)
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"], check=True, capture_output=True)
tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
tls.load_cert_chain(folder + "/cert.pem", folder + "/key.pem")
counter = [0]
lock = threading.Lock()

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == USER and auth_data.password == PASSWORD
    if ok:
        session.mail_test_auth = mechanism + ":" + auth_data.login.decode()
    return AuthResult(success=ok, handled=False)

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        if address.startswith("forward"):
            return "251 2.1.5 User not local; will forward"
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with lock:
            counter[0] += 1
            n = counter[0]
        with open(os.path.join(folder, "%d.eml" % n), "wb") as f:
            f.write(envelope.original_content)
        meta = {"from": envelope.mail_from, "rcpts": envelope.rcpt_tos, "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
                "auth": getattr(session, "mail_test_auth", "")}
        with open(os.path.join(folder, "%d.json" % n), "w") as f:
            json.dump(meta, f)
        return "250 2.0.0 Saved as message %d" % n

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port

class PeerController(Controller):
    def __init__(self, port, with_tls, **kw):
        self.with_tls = with_tls
        super().__init__(Handler(), hostname="127.0.0.1", port=port, ready_timeout=10, **kw)

    def factory(self):
        return SMTP(self.handler, hostname="mailpeer.test", tls_context=tls if self.with_tls else None,
                    auth_require_tls=False, authenticator=authenticator, timeout=30)

ports = {}
plain = PeerController(free_port(), True)
plain.start()
ports["plain"] = plain.port
implicit = PeerController(free_port(), False, ssl_context=tls)
implicit.start()
ports["implicit"] = implicit.port
notls = PeerController(free_port(), False)
notls.start()
ports["notls"] = notls.port

def raw_server(behaviour):
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    def loop():
        while True:
            conn, _ = srv.accept()
            try:
                behaviour(conn)
            except OSError:
                pass
            conn.close()
    threading.Thread(target=loop, daemon=True).start()
    return srv.getsockname()[1]

def greet554(conn):
    conn.sendall(b"554 5.3.2 Service not available\r\n")
    conn.recv(1024)

def longreply(conn):
    lines = [b"220-continued line %d\r\n" % i for i in range(1, 45)] + [b"220 last line\r\n"]
    conn.sendall(b"".join(lines))
    conn.recv(1024)

def dropper(conn):
    conn.recv(65536)

def auth503(conn):
    conn.sendall(b"220 raw.test ESMTP\r\n")
    login_replies = []  # what the rest of an AUTH LOGIN exchange gets: the password prompt, then 503
    for line in conn.makefile("rb"):
        word = line.split(b" ")[0].strip().upper()
        if login_replies:
            conn.sendall(login_replies.pop(0))
        elif word == b"AUTH" and line.strip().upper() == b"AUTH LOGIN":
            conn.sendall(b"334 VXNlcm5hbWU6\r\n")
            login_replies = [b"334 UGFzc3dvcmQ6\r\n", b"503 5.5.1 Bad sequence of commands\r\n"]
        elif word == b"AUTH":
            conn.sendall(b"503 5.5.1 Bad sequence of commands\r\n")
        elif word == b"QUIT":
            conn.sendall(b"221 bye\r\n")
            return
        else:
            conn.sendall(b"250 OK\r\n")

ports["greet554"] = raw_server(greet554)
ports["longreply"] = raw_server(longreply)
ports["dropper"] = raw_server(dropper)
ports["auth503"] = raw_server(auth503)

# A detached watcher removes the folder once this peer has ended.
subprocess.Popen(["/bin/sh", "-c", 'while kill -0 %d 2>/dev/null; do sleep 0.2; done; rm -rf "%s"' % (os.getpid(), folder)],
                 start_new_session=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
announce(folder)
for name in ("plain", "implicit", "notls", "greet554", "longreply", "dropper", "auth503"):
    announce(ports[name])
threading.Event().wait()
