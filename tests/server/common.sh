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
# Stand-ins first on the login users' own path (not through sudo): date and
# chmod, passed to the real commands unless a test asks otherwise.
PLAIN_SHIM_DIR=$STATE/plain-shims

# Every login user of the test server belongs to this group: its sudo
# commands find the stand-ins above first, and so do its own commands.
LOGIN_GROUP=quorvane-test
# One folder for each login user, in which the stand-ins that run on its
# behalf read their switches and write their records, so that tests running
# at once under logins of their own never see each other's. The files, one
# name a line, emptied by reset and when a test's login is made:
#   clock-calls.log   one line for each call of a clock stand-in through
#                     sudo: the command's name and its arguments joined by
#                     blanks, e.g. "date --set=2026-01-29 14:05:09";
#   clock-fail        clock stand-ins that are to fail (print an error, exit 1):
#                     a name fails every call of that stand-in, a whole call
#                     as clock-calls.log writes it only that call;
#   plain-fail        plain stand-ins that are to fail;
#   command-sleep     stand-ins, clock or plain, that are to sleep before they
#                     act: each appends its name to command-sleeping and waits
#                     while its name stays in command-sleep, two minutes at most;
#   command-sleeping
#   load-deadlocks    one line for each myloader run through sudo that is to
#                     lose a lock: such a run loads the dump, then reports a
#                     lock wait past its time-out when its line is
#                     "lock-wait", else a deadlock, and exits 1, taking its
#                     line away.
USERS_DIR=$STATE/users
USER_FILES=(clock-calls.log clock-fail plain-fail command-sleep command-sleeping load-deadlocks)

LOGIN_USER=tegv
LOGIN_PASSWORD=tegv
SUDOERS_FILE=/etc/sudoers.d/quorvane-test-server

MYSQL_USER=qz7wk
MYSQL_PASSWORD=93r7b0xw6p1165
MYSQL_LIMITED_USER=qz7wk_limited
MYSQL_LIMITED_PASSWORD=limited-pass

# A login user's folder, its files there present and empty. The folder is
# root's (root's stand-ins write there); each file may be written by its
# user (whose plain stand-ins add to command-sleeping) and by root alone.
empty_user_folder() {
    local user=$1 folder=$USERS_DIR/$1 file
    mkdir -p "$folder"
    chmod 0755 "$USERS_DIR" "$folder"
    for file in "${USER_FILES[@]}"; do
        : >"$folder/$file"
        chown "$user:" "$folder/$file"
        chmod 0644 "$folder/$file"
    done
}

# A member of LOGIN_GROUP with a home, the password (by default the login
# password) and an empty folder of its own; made when missing.
ensure_test_login() {
    local user=$1 password=${2:-$LOGIN_PASSWORD}
    id "$user" >/dev/null 2>&1 || useradd -m -s /bin/bash -G "$LOGIN_GROUP" "$user"
    printf '%s:%s\n' "$user" "$password" | chpasswd
    empty_user_folder "$user"
}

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
