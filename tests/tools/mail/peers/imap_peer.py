# IMAP test peer: a dovecot of its own in a temporary folder (own base_dir, passwd-file users, Maildir owned by
# "nobody", TLS from the first byte with a fresh test certificate, log in a file, no syslog). Run through
# testenv::PythonPeer; the script that starts it defines MESSAGES (a list of message texts placed in the test
# user's INBOX before dovecot starts). Announces the folder, then the IMAPS port. dovecot is stopped and the
# folder removed when this peer ends.
# A second client of its own stands by: when the test writes message sequence numbers (blank-separated) into
# <folder>/other-client-expunge, it logs in, flags those messages deleted, expunges, logs out and then writes
# <folder>/other-client-done.
# The fixed test account: user "tester", password 'pa"ss\word' (a quote and a backslash on purpose).
import ctypes, os, pwd, grp, signal, socket, subprocess, tempfile, time

PASSWORD = 'pa"ss\\word'
folder = tempfile.mkdtemp(prefix="imappeer_")
os.chmod(folder, 0o755)
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"], check=True, capture_output=True)
nobody = pwd.getpwnam("nobody")
nogroup = grp.getgrgid(nobody.pw_gid).gr_name
maildir = folder + "/home/tester/Maildir"
for sub in ("new", "cur", "tmp"):
    os.makedirs(maildir + "/" + sub)
now = int(time.time())
for i, text in enumerate(MESSAGES):
    path = "%s/new/%d.M%dP%d.peer" % (maildir, now + i, i, os.getpid())
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))
for root, dirs, files in os.walk(folder + "/home"):
    for name in dirs + files:
        os.chown(os.path.join(root, name), nobody.pw_uid, nobody.pw_gid)
os.chown(folder + "/home", nobody.pw_uid, nobody.pw_gid)
with open(folder + "/passwd", "w") as f:
    f.write("tester:{PLAIN}%s::::::\n" % PASSWORD)

s = socket.socket()
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()
conf = """
base_dir = {d}/run
state_dir = {d}/state
log_path = {d}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <{d}/cert.pem
ssl_key = <{d}/key.pem
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={d}/home/%u
}}
mail_location = maildir:~/Maildir
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    port = {port}
    ssl = yes
  }}
}}
""".format(d=folder, uid=nobody.pw_uid, gid=nobody.pw_gid, port=port)
with open(folder + "/dovecot.conf", "w") as f:
    f.write(conf)

def die_with_parent():
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)

master = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", folder + "/dovecot.conf"], preexec_fn=die_with_parent,
                          stdout=subprocess.DEVNULL, stderr=open(folder + "/stderr.log", "wb"))
# A detached watcher stops dovecot and removes the folder once this peer has ended (the peer itself ends
# abruptly when the test closes its control connection).
subprocess.Popen(["/bin/sh", "-c", 'while kill -0 %d 2>/dev/null; do sleep 0.2; done; kill %d 2>/dev/null; '
                  'for i in $(seq 100); do kill -0 %d 2>/dev/null || break; sleep 0.1; done; rm -rf "%s"'
                  % (os.getpid(), master.pid, master.pid, folder)],
                 start_new_session=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
deadline = time.time() + 15
while time.time() < deadline:
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        break
    except OSError:
        time.sleep(0.1)
def other_client():
    import imaplib, ssl
    request = folder + "/other-client-expunge"
    while not os.path.exists(request):
        time.sleep(0.05)
    time.sleep(0.1)  # the test writes the request in one go; let it finish
    with open(request) as f:
        numbers = f.read().split()
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    imap = imaplib.IMAP4_SSL("127.0.0.1", port, ssl_context=context)
    imap.login("tester", PASSWORD)
    imap.select("INBOX")
    for n in numbers:
        imap.store(n, "+FLAGS", "\\Deleted")
    imap.expunge()
    imap.logout()
    with open(folder + "/other-client-done", "w") as f:
        f.write("done")

import threading
threading.Thread(target=other_client, daemon=True).start()
announce(folder)
announce(port)
threading.Event().wait()
