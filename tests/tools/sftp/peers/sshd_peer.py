# OpenSSH sshd in the foreground on a free loopback port, for public-key logins. Everything lives in a fresh
# temporary folder: host key, an authorised client key, a second client key the server does not know, the
# configuration, sshd's log and "root" (the folder the tests work in). Announces, one line each: port, folder,
# host-key fingerprint, user, then "ready". A watcher ends sshd and removes the folder once this script has ended
# (the test closes the control connection, which ends the script).
# Optional settings, assigned by the test before this file runs:
#   LOGIN_USER       the account the client logs in as (default root; "nobody" gives a session that file
#                    permissions apply to, as the tests themselves run as root)
#   LOCKED_DIRS      folders below "root" created with a file inside and mode 0700 (owned by root), which a
#                    session of another user cannot list
#   LOCKED_FILES     files below "root" created with mode 0600 (owned by root), which such a session cannot read
#   FILE_SIZE_LIMIT  largest file sshd's sessions may write, in bytes (RLIMIT_FSIZE): a longer write fails
#                    part-way, as on a full disk
import os, resource, socket, subprocess, tempfile, threading, time, ctypes, signal

LOGIN_USER = globals().get('LOGIN_USER', 'root')
LOCKED_DIRS = globals().get('LOCKED_DIRS', [])
LOCKED_FILES = globals().get('LOCKED_FILES', [])
FILE_SIZE_LIMIT = globals().get('FILE_SIZE_LIMIT', None)

base = tempfile.mkdtemp(prefix='varnholt-sshd-')
root = os.path.join(base, 'root')
os.makedirs(root)

def keygen(path):
    subprocess.run(['ssh-keygen', '-q', '-t', 'rsa', '-b', '2048', '-m', 'PEM', '-N', '', '-C', 'varnholt-test',
                    '-f', path], check=True, stdin=subprocess.DEVNULL)

host_key = os.path.join(base, 'host_rsa')
client_key = os.path.join(base, 'client_rsa')
other_key = os.path.join(base, 'other_rsa')
for path in (host_key, client_key, other_key):
    keygen(path)
authorized = os.path.join(base, 'authorized_keys')
with open(client_key + '.pub') as src, open(authorized, 'w') as dst:
    dst.write(src.read())

os.makedirs('/run/sshd', exist_ok=True)  # sshd's privilege separation folder
if LOGIN_USER != 'root':
    # The other user must reach its keys and the work folder; the locked folders stay root's alone.
    os.chmod(base, 0o755)
    os.chmod(authorized, 0o644)
    os.chmod(root, 0o777)
for relative in LOCKED_DIRS:
    locked = os.path.join(root, relative)
    os.makedirs(locked)
    with open(os.path.join(locked, 'inside.txt'), 'w') as f:
        f.write('not for other users')
    os.chmod(locked, 0o700)
for relative in LOCKED_FILES:
    locked = os.path.join(root, relative)
    os.makedirs(os.path.dirname(locked), exist_ok=True)
    with open(locked, 'w') as f:
        f.write('not for other users')
    os.chmod(locked, 0o600)

probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()

config = os.path.join(base, 'sshd_config')
with open(config, 'w') as f:
    f.write('\n'.join([
        'ListenAddress 127.0.0.1',
        'HostKey ' + host_key,
        'PidFile none',
        'StrictModes no',
        'UsePAM no',
        'AuthorizedKeysFile ' + authorized,
        'Subsystem sftp internal-sftp',
        'PermitRootLogin yes',
        'PasswordAuthentication no',
        'KbdInteractiveAuthentication no',
        'PubkeyAuthentication yes',
        'LogLevel VERBOSE',
    ]) + '\n')

def die_with_parent():
    ctypes.CDLL('libc.so.6').prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    if FILE_SIZE_LIMIT is not None:
        resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # an over-long write fails with EFBIG instead of a kill

log = open(os.path.join(base, 'sshd.log'), 'w')
sshd = subprocess.Popen(['/usr/sbin/sshd', '-D', '-e', '-f', config, '-p', str(port)], stdin=subprocess.DEVNULL,
                        stdout=log, stderr=log, preexec_fn=die_with_parent)
subprocess.Popen(['/bin/sh', '-c', 'while kill -0 %d 2>/dev/null; do sleep 1; done; kill %d 2>/dev/null; rm -rf %s'
                  % (os.getpid(), sshd.pid, base)], start_new_session=True, stdin=subprocess.DEVNULL,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

deadline = time.time() + 10
while time.time() < deadline:
    try:
        socket.create_connection(('127.0.0.1', port), timeout=1).close()
        break
    except OSError:
        time.sleep(0.05)

fingerprint = subprocess.run(['ssh-keygen', '-lf', host_key + '.pub'], capture_output=True, text=True).stdout.split()[1]
announce(port)
announce(base)
announce(fingerprint)
announce(LOGIN_USER)
announce('ready')
threading.Event().wait()
