# Shared by start, stop and reset. Sourced, not run.
# Everything the test server keeps (data, host key, logs, pid files, clock
# stand-ins) lives under one state folder.

STATE=${QUORVANE_SERVER_DIR:-/var/lib/quorvane-test-server}
SERVER_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

MYSQL_DIR=$STATE/mysql
MYSQL_DATA=$MYSQL_DIR/data
MYSQL_RUN=$MYSQL_DIR/run
MYSQL_PID=$MYSQL_RUN/mariadbd.pid
MYSQL_LOG=$MYSQL_RUN/mariadbd.err
MYSQL_CNF=$MYSQL_DIR/my.cnf
MYSQL_SOCKET=/run/mysqld/mysqld.sock
MYSQL_PORT=3306

SSH_DIR=$STATE/ssh
SSH_CONFIG=$SSH_DIR/sshd_config
SSH_HOST_KEY=$SSH_DIR/ssh_host_ed25519_key
SSH_PID=$SSH_DIR/sshd.pid
SSH_LOG=$SSH_DIR/sshd.log
SSH_PORT=22

# Stand-ins first on sudo's path: the clock tools and myloader.
SHIM_DIR=$STATE/clock-shims
CLOCK_CALLS=$STATE/clock-calls.log
# Names of clock stand-ins (one a line) that are to fail: they record the
# call, print an error and exit 1. Emptied by reset.
CLOCK_FAIL=$STATE/clock-fail

# Stand-ins first on the login user's own path (not through sudo): date and
# chmod, passed to the real commands unless a test asks otherwise.
PLAIN_SHIM_DIR=$STATE/plain-shims
# Names of plain stand-ins that are to fail (print an error, exit 1).
PLAIN_FAIL=$STATE/plain-fail
# Names of stand-ins, clock or plain, that are to sleep before they act: each
# appends its name to COMMAND_SLEEPING and waits while its name stays in
# COMMAND_SLEEP, two minutes at most. Both emptied by reset.
COMMAND_SLEEP=$STATE/command-sleep
COMMAND_SLEEPING=$STATE/command-sleeping
# One line for each myloader run through sudo that is to lose a deadlock:
# such a run loads the dump, then reports a deadlock and exits 1, taking
# its line away. Emptied by reset.
LOAD_DEADLOCKS=$STATE/load-deadlocks

LOGIN_USER=tegv
LOGIN_PASSWORD=tegv
SUDOERS_FILE=/etc/sudoers.d/quorvane-test-server

MYSQL_USER=qz7wk
MYSQL_PASSWORD=93r7b0xw6p1165
MYSQL_LIMITED_USER=qz7wk_limited
MYSQL_LIMITED_PASSWORD=limited-pass

log() { printf '[test-server] %s\n' "$*"; }
die() { printf '[test-server] error: %s\n' "$*" >&2; exit 1; }

# One start/stop/reset at a time. The lock fd is closed for the daemons.
take_lock() {
    mkdir -p "$STATE"
    exec 9>"$STATE/.lock"
    flock 9
}

port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A zombie counts as gone: whoever reaps it is not us.
alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

# Prints the pid in FILE when that process is alive and is PROGRAM.
live_pid() {
    local file=$1 program=$2 pid
    [[ -s $file ]] || return 1
    pid=$(tr -dc '0-9' <"$file")
    [[ -n $pid && -r /proc/$pid/comm ]] || return 1
    [[ $(cat "/proc/$pid/comm") == "$program" ]] || return 1
    alive "$pid" || return 1
    printf '%s\n' "$pid"
}

root_sql() {
    mariadb --no-defaults --protocol=socket --socket="$MYSQL_SOCKET" -uroot "$@"
}
