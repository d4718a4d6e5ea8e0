// libssh's callbacks for one session: who may come in, and what its one
// channel may ask for. Each only notes what was asked and queues output;
// the session acts once libssh has returned.
#include <algorithm>
#include <string_view>

#include "server/ssh_session.h"

namespace dd::server {

namespace {

// A longer user name is cut to this many bytes rather than refused, so the login still succeeds.
constexpr size_t kMaxUser = 64;
constexpr size_t kMaxEnvValue = 128;
// Sizes beyond this are a client's mistake or mischief; the room is told
// no more than this.
constexpr int kMaxSide = 1000;

// True for 1 to max bytes, each an ASCII letter, a digit or one of extra. With extra "._+-",
// "xterm-256color" passes and "a b" fails on its space. The callbacks below turn a null string
// into an empty one, which fails here too.
bool Word(std::string_view text, size_t max, std::string_view extra) {
  if (text.empty() || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), [extra](char c) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || extra.find(c) != std::string_view::npos;
  });
}

// Side(0, 80) is 80, Side(5000, 80) is 1000 and Side(120, 80) stays 120.
int Side(int value, int unknown) { return value <= 0 ? unknown : std::min(value, kMaxSide); }

}  // namespace

// libssh takes plain function pointers, so these are static and find their session through
// userdata, the pointer that InstallCallbacks stored. Being nested gives them access to whatever
// SshSession keeps private.
struct SshSession::Callbacks {
  static SshSession& Of(void* userdata) { return *static_cast<SshSession*>(userdata); }

  // Lets a client in on its first try, with no key. The name is kept because ChooseRoom tries it
  // as a room code before it shows a prompt.
  static int AuthNone(ssh_session, const char* user, void* userdata) {
    Of(userdata).user_ = std::string(user != nullptr ? user : "").substr(0, kMaxUser);
    return SSH_AUTH_SUCCESS;
  }

  static int AuthPassword(ssh_session, const char*, const char*, void*) { return SSH_AUTH_DENIED; }

  // Any key is welcome (the room code is the way in), but only with a
  // signature that shows the client holds it, as the protocol wants.
  static int AuthPubkey(ssh_session, const char* user, ssh_key_struct*, char state, void* userdata) {
    // libssh may ask twice: with NONE when the client merely offers a key, and with VALID once its
    // signature has been checked. Success for NONE only invites the client to sign; it does not
    // log it in.
    if (state != SSH_PUBLICKEY_STATE_NONE && state != SSH_PUBLICKEY_STATE_VALID) return SSH_AUTH_DENIED;
    Of(userdata).user_ = std::string(user != nullptr ? user : "").substr(0, kMaxUser);
    return SSH_AUTH_SUCCESS;
  }

  // Keyboard-interactive, for clients that insist: no questions asked.
  static int Message(ssh_session, ssh_message message, void* userdata) {
    if (ssh_message_type(message) == SSH_REQUEST_AUTH && ssh_message_subtype(message) == SSH_AUTH_METHOD_INTERACTIVE) {
      const char* user = ssh_message_auth_user(message);
      Of(userdata).user_ = std::string(user != nullptr ? user : "").substr(0, kMaxUser);
      // The 0 means full rather than partial success, so the client is asked for no further
      // method.
      ssh_message_auth_reply_success(message, 0);
      return 0;
    }
    return 1;  // libssh refuses it: forwarding, agents, X11 and the rest
  }

  static ssh_channel OpenSession(ssh_session session, void* userdata) {
    SshSession& self = Of(userdata);
    if (self.channel_ != nullptr) return nullptr;  // one channel a connection
    self.channel_ = ssh_channel_new(session);
    // Set before the channel is returned, so the requests that follow the open find their
    // handlers. libssh keeps the pointer, which is why the struct is a member and not a local.
    if (self.channel_ != nullptr) ssh_set_channel_callbacks(self.channel_, &self.channelCallbacks_);
    return self.channel_;
  }

  static int Data(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* userdata) {
    if (isStderr == 0) Of(userdata).TakeInput(static_cast<const char*>(data), len);
    // Claims all bytes as used, even stderr data that was dropped; with a smaller count libssh
    // would keep the rest and offer it again.
    return static_cast<int>(len);
  }

  // Serves both end of input and channel close, which may come one after the other. The stage
  // check relies on Closing and what follows it being last in the enum.
  static void Gone(ssh_session, ssh_channel, void* userdata) {
    SshSession& self = Of(userdata);
    if (self.stage_ < Stage::Closing) self.End("", 0);
  }

  static int Pty(ssh_session, ssh_channel, const char* term, int cols, int rows, int, int, void* userdata) {
    SshSession& self = Of(userdata);
    std::string_view name = term != nullptr ? term : "";
    // One terminal for each session, and before the shell, because BeginShell looks at pty_ just
    // once.
    if (self.pty_ || self.shell_ || !Word(name, 64, "._+-")) return -1;
    self.pty_ = true;
    self.viewer_.term = std::string(name);
    self.viewer_.cols = Side(cols, 80);
    self.viewer_.rows = Side(rows, 24);
    return 0;
  }

  static int WindowChange(ssh_session, ssh_channel, int cols, int rows, int, int, void* userdata) {
    SshSession& self = Of(userdata);
    // A side the client does not know keeps its present value, not 80 or 24: (0, 50) changes the
    // rows alone. Without a link the size is just stored, and Join sends it in the hello.
    self.viewer_.cols = Side(cols, self.viewer_.cols);
    self.viewer_.rows = Side(rows, self.viewer_.rows);
    if (self.link_) self.link_->SendText(ResizeMessage(self.viewer_.cols, self.viewer_.rows));
    return 0;
  }

  // Refused once the shell has begun, as BeginShell has read the locale by then. The three locale
  // variables are kept apart because it prefers LC_ALL, then LC_CTYPE, then LANG, in whatever
  // order they came. An unknown name or a value that fails Word gets -1.
  static int Env(ssh_session, ssh_channel, const char* name, const char* value, void* userdata) {
    SshSession& self = Of(userdata);
    std::string_view key = name != nullptr ? name : "";
    std::string_view text = value != nullptr ? value : "";
    if (self.shell_) return -1;
    if (key == "DICEDARE_TOKEN" && Word(text, kMaxEnvValue, "-_")) {
      self.viewer_.token = std::string(text);
    } else if (key == "COLORTERM" && Word(text, 32, "-_")) {
      self.viewer_.colorterm = std::string(text);
    } else if ((key == "LANG" || key == "LC_ALL" || key == "LC_CTYPE") && Word(text, 64, "._-@")) {
      (key == "LANG" ? self.lang_ : key == "LC_ALL" ? self.lcAll_ : self.lcCtype_) = std::string(text);
    } else {
      return -1;
    }
    return 0;
  }

  static int Shell(ssh_session, ssh_channel, void* userdata) {
    SshSession& self = Of(userdata);
    if (self.shell_) return -1;
    // Must be set before BeginShell: without a terminal that calls End, which tears down at once
    // while shell_ is false, and the user would not see why.
    self.shell_ = true;
    self.BeginShell();
    return 0;
  }

  // The door runs no command and no subsystem (sftp, scp and the like).
  static int Exec(ssh_session, ssh_channel, const char*, void*) { return -1; }
  static int Subsystem(ssh_session, ssh_channel, const char*, void*) { return -1; }
};

// libssh keeps pointers to both structs and to this session, so the session must stay in place for
// as long as ssh_ may call back.
void SshSession::InstallCallbacks() {
  serverCallbacks_ = {};
  serverCallbacks_.userdata = this;
  serverCallbacks_.auth_none_function = Callbacks::AuthNone;
  serverCallbacks_.auth_password_function = Callbacks::AuthPassword;
  serverCallbacks_.auth_pubkey_function = Callbacks::AuthPubkey;
  serverCallbacks_.channel_open_request_session_function = Callbacks::OpenSession;
  // Writes the struct's size, by which libssh tells which fields exist. It has to follow the
  // clearing above, which would set that size back to zero.
  ssh_callbacks_init(&serverCallbacks_);
  ssh_set_server_callbacks(ssh_, &serverCallbacks_);
  ssh_set_message_callback(ssh_, Callbacks::Message, this);

  // Only filled in here, since there is no channel yet; OpenSession attaches it.
  channelCallbacks_ = {};
  channelCallbacks_.userdata = this;
  channelCallbacks_.channel_data_function = Callbacks::Data;
  channelCallbacks_.channel_eof_function = Callbacks::Gone;
  channelCallbacks_.channel_close_function = Callbacks::Gone;
  channelCallbacks_.channel_pty_request_function = Callbacks::Pty;
  channelCallbacks_.channel_pty_window_change_function = Callbacks::WindowChange;
  channelCallbacks_.channel_env_request_function = Callbacks::Env;
  channelCallbacks_.channel_shell_request_function = Callbacks::Shell;
  channelCallbacks_.channel_exec_request_function = Callbacks::Exec;
  channelCallbacks_.channel_subsystem_request_function = Callbacks::Subsystem;
  ssh_callbacks_init(&channelCallbacks_);
}

}  // namespace dd::server
