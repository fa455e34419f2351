// The simulated key's CTAPHID side: putting the host's packets together, answering each
// message (INIT, CANCEL, the authenticator's commands, the configured overrides and faults) and
// sending the answer out as packets, with keepalives while it waits for a "touch".

#include <algorithm>

#include "base/trace.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"
#include "simkey/simulated_key.h"

namespace tolvane::simkey {
namespace {

// The CANCEL command code with the initial-packet bit cleared, as sent by hosts that omit it.
constexpr auto kCancelWithoutInitBit =
    static_cast<uint8_t>(protocol::kCtapHidCancel & ~protocol::kCtapHidInitPacketBit);

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  // An empty prefix matches any payload.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool IsCtap2Request(const SimRequest& request) {
  // A CBOR message counts as CTAP2 unless it looks like a SELECT APDU (CLA 0, INS SELECT, at least
  // four bytes); rule refusals use this test to choose between a one-byte CTAP status and a status
  // word.
  return request.command == protocol::kCtapHidCbor && !request.payload.empty() &&
         !(request.payload[0] == 0x00 && request.payload.size() >= 4 &&
           request.payload[1] == protocol::kInsSelect);
}

}  // namespace

void SimulatedKey::ProcessPacket(const Packet& packet) {
  const Channel channel{packet[0], packet[1], packet[2], packet[3]};
  // Some hosts send CANCEL without the initial-packet bit; outside a message it cannot be a
  // continuation, so take it for what it means.
  if (packet[4] == kCancelWithoutInitBit && !assembler_.active()) {
    SimRequest cancel;
    cancel.channel = channel;
    // Recorded with the command byte as it arrived, so the records show the bit-less form.
    cancel.command = kCancelWithoutInitBit;
    Record(cancel);
    HandleCancel(channel);
    return;
  }
  // kNothing means more packets are needed; an assembly error is framed back at once.
  MessageAssembler::Result result = assembler_.Add(packet);
  switch (result.kind) {
    case MessageAssembler::Result::Kind::kNothing: return;
    case MessageAssembler::Result::Kind::kError: EnqueueError(result.channel, result.error); return;
    case MessageAssembler::Result::Kind::kMessage:
      Record(result.request);
      HandleMessage(std::move(result.request));
      return;
  }
}

void SimulatedKey::HandleMessage(SimRequest request) {
  // INIT comes before the channel check because it arrives on the broadcast channel in order to
  // obtain a channel.
  if (request.command == protocol::kCtapHidInit) {
    HandleInit(request);
    return;
  }
  // Every other command needs a channel that INIT allocated, and the broadcast channel is never
  // one.
  if (request.channel == protocol::kBroadcastChannel || !channels_.contains(request.channel)) {
    EnqueueError(request.channel, protocol::kCtapHidErrInvalidChannel);
    return;
  }
  if (request.command == protocol::kCtapHidCancel) {
    HandleCancel(request.channel);
    return;
  }
  // pending_ holds a single wait for all channels, so a request from any channel during a wait
  // gets CHANNEL_BUSY.
  if (pending_) {
    EnqueueError(request.channel, protocol::kCtapHidErrChannelBusy);
    return;
  }

  // TakeFaultTurn runs only for targeted requests, so affectedAnswers counts only those: with 2,
  // the first two targeted messages are faulty and later ones are answered normally.
  const bool faulty = Targeted(request) && TakeFaultTurn();
  const FrameFaults& faults = config_.faults;
  if (faulty && faults.errorFrameForEveryCommand) {
    EnqueueError(request.channel, *faults.errorFrameForEveryCommand);
    return;
  }
  // Nothing is queued and no wait starts; the request just goes unanswered.
  if (faulty && faults.silenceForever) return;

  Reply reply;
  const bool emptyReports = faulty && faults.emptyReportsForever;
  // Both forever faults bypass the hook, rules and authenticator, and leave the reply pending
  // until CANCEL or INIT ends it.
  if (emptyReports || (faulty && faults.keepalivesForever)) {
    reply.command = request.command;
    reply.waitForever = true;
    reply.waitStatus = faults.keepaliveStatus;
  } else if (std::optional<Reply> overridden = ApplyOverrides(request)) {
    reply = std::move(*overridden);
  } else {
    reply = authenticator_->Handle(config_, request);
  }
  if (reply.silent) return;

  // A reply that needs a touch or a finger becomes the pending wait; its first keepalive is due at
  // once and goes out when Read runs Advance.
  if (reply.waitMs > 0 || reply.waitForever) {
    const Clock::time_point now = Clock::now();
    Pending pending;
    pending.channel = request.channel;
    pending.readyAt = now + std::chrono::milliseconds(reply.waitMs);
    pending.nextKeepalive = now;
    pending.faulty = faulty;
    pending.emptyReports = emptyReports;
    pending.reply = std::move(reply);
    pending_ = std::move(pending);
    return;
  }
  EnqueueAnswer(request.channel, reply.command, reply.payload, faulty);
}

void SimulatedKey::HandleInit(const SimRequest& request) {
  // An INIT payload is the 8-byte nonce; any other length is refused even when initSilent is set.
  if (request.payload.size() != 8) {
    EnqueueError(request.channel, protocol::kCtapHidErrInvalidLength);
    return;
  }
  if (config_.faults.initSilent) return;
  Channel assigned = request.channel;
  // INIT on the broadcast channel allocates a new channel; on an allocated channel it keeps that
  // channel; on an unknown channel it fails.
  if (request.channel == protocol::kBroadcastChannel) {
    assigned = AllocateChannel();
  } else if (!channels_.contains(request.channel)) {
    EnqueueError(request.channel, protocol::kCtapHidErrInvalidChannel);
    return;
  }
  // INIT abandons whatever the channel was doing.
  pending_.reset();

  std::vector<uint8_t> payload(request.payload.begin(), request.payload.end());
  // Changing the first nonce byte makes the echoed nonce differ from the one the host sent.
  if (config_.faults.wrongInitNonce) payload[0] ^= 0x5A;
  // The answer is the 8-byte nonce, the 4-byte channel, the protocol version, three device version
  // bytes and the capabilities, 17 bytes framed on the channel the request came on.
  payload.insert(payload.end(), assigned.begin(), assigned.end());
  payload.push_back(config_.ctaphidProtocol);
  payload.insert(payload.end(), config_.deviceVersion.begin(), config_.deviceVersion.end());
  payload.push_back(config_.capabilities);
  // Queued directly rather than through EnqueueAnswer, so per-answer frame faults never touch
  // INIT.
  for (const Packet& packet : FrameMessage(request.channel, protocol::kCtapHidInit, payload)) {
    outbox_.push_back(packet);
  }
}

void SimulatedKey::HandleCancel(const Channel& channel) {
  // CANCEL is never answered itself; a pending wait on the channel ends with KEEPALIVE_CANCEL.
  if (pending_ && pending_->channel == channel) pending_->cancelled = true;
  changed_.notify_all();
}

std::optional<Reply> SimulatedKey::ApplyOverrides(const SimRequest& request) {
  // The hook takes precedence over the rules, and a hook answer with drop set yields a silent
  // reply.
  if (config_.hook) {
    if (std::optional<HookAnswer> answer = config_.hook(request)) {
      Reply reply;
      reply.silent = answer->drop;
      reply.command = answer->command != 0 ? answer->command : request.command;
      reply.payload = std::move(answer->payload);
      return reply;
    }
  }
  // Rules are tried in order and the first match answers; command 0 matches any command.
  for (auto it = config_.rules.begin(); it != config_.rules.end(); ++it) {
    if (it->command != 0 && it->command != request.command) continue;
    if (!StartsWith(request.payload, it->prefix)) continue;
    Reply reply;
    reply.command = request.command;
    switch (it->action) {
      case RuleAction::kReplace: reply.payload = it->payload; break;
      case RuleAction::kRefuse:
        if (IsCtap2Request(request)) {
          // Only the low byte of status is sent: 0x0131 becomes 0x31.
          reply.payload = {static_cast<uint8_t>(it->status)};
        } else {
          reply.payload = ApduResponse({}, it->status);
        }
        break;
      case RuleAction::kDrop: reply.silent = true; break;
    }
    // The rule is erased when its positive count reaches zero, after its reply has been built; the
    // immediate return keeps the invalidated iterator from being used.
    if (it->uses > 0 && --it->uses == 0) config_.rules.erase(it);
    return reply;
  }
  return std::nullopt;
}

bool SimulatedKey::TakeFaultTurn() {
  int& left = config_.faults.affectedAnswers;
  // A negative count affects every answer; otherwise one turn is spent per targeted request until
  // none remain.
  if (left < 0) return true;
  if (left == 0) return false;
  --left;
  return true;
}

void SimulatedKey::EnqueueError(const Channel& channel, uint8_t code) {
  const uint8_t payload[] = {code};
  for (const Packet& packet : FrameMessage(channel, protocol::kCtapHidError, payload)) {
    outbox_.push_back(packet);
  }
}

void SimulatedKey::EnqueueAnswer(const Channel& channel, uint8_t command,
                                 std::span<const uint8_t> payload, bool faulty) {
  FrameOptions options;
  Channel target = channel;
  if (faulty) {
    const FrameFaults& faults = config_.faults;
    // Pre-answer faults are queued ahead of the answer in this order: keepalives, zero-length
    // reports with the answer's command, then one-byte strays on another channel.
    for (int i = 0; i < faults.keepalivesBeforeAnswer; ++i) {
      const uint8_t status[] = {faults.keepaliveStatus};
      outbox_.push_back(FrameMessage(channel, protocol::kCtapHidKeepalive, status).front());
    }
    for (int i = 0; i < faults.emptyReportsBeforeAnswer; ++i) {
      outbox_.push_back(FrameMessage(channel, command, {}).front());
    }
    Channel foreign = channel;
    // XOR with 0xA5 changes the first channel byte, so the stray reports and a misdirected answer
    // go to a channel other than the request's.
    foreign[0] ^= 0xA5;
    for (int i = 0; i < faults.foreignChannelReportsBeforeAnswer; ++i) {
      const uint8_t stray[] = {0x7F};
      outbox_.push_back(FrameMessage(foreign, command, stray).front());
    }
    options.lengthField = faults.lengthFieldOverride;
    if (faults.continuationOutOfSequence) options.firstSequence = 1;
    options.repeatFirstContinuation = faults.continuationRepeated;
    options.packetLimit = faults.answerPacketLimit;
    if (faults.answerOnForeignChannel) target = foreign;
    // Arms Read to unplug the key when the host reaches a queued continuation packet.
    if (faults.unplugDuringAnswer) unplugOnContinuationRead_ = true;
  }
  for (const Packet& packet : FrameMessage(target, command, payload, options)) {
    outbox_.push_back(packet);
  }
}

void SimulatedKey::Advance(Clock::time_point now) {
  if (!pending_) return;
  Pending& pending = *pending_;
  if (pending.cancelled) {
    // A cancelled CBOR wait answers KEEPALIVE_CANCEL; any other command gets the
    // conditions-not-satisfied status word with no data.
    const bool ctap2 = pending.reply.command == protocol::kCtapHidCbor;
    const std::vector<uint8_t> payload =
        ctap2 ? std::vector<uint8_t>{protocol::kCtap2ErrKeepaliveCancel}
              : ApduResponse({}, protocol::kSwConditionsNotSatisfied);
    const Channel channel = pending.channel;
    const uint8_t command = pending.reply.command;
    const bool faulty = pending.faulty;
    // The wait is cleared before the answer is queued, so the answer goes out once and the channel
    // can take a new request.
    pending_.reset();
    EnqueueAnswer(channel, command, payload, faulty);
    return;
  }
  if (!pending.reply.waitForever && now >= pending.readyAt) {
    // The wait is moved out first because its reply payload must outlive the reset of pending_.
    Pending done = std::move(pending);
    pending_.reset();
    EnqueueAnswer(done.channel, done.reply.command, done.reply.payload, done.faulty);
    return;
  }
  if (now >= pending.nextKeepalive) {
    const uint8_t status[] = {pending.reply.waitStatus};
    if (pending.emptyReports) {
      // In the empty-reports mode, each keepalive slot carries a zero-length report with the
      // reply's command instead.
      outbox_.push_back(FrameMessage(pending.channel, pending.reply.command, {}).front());
    } else {
      outbox_.push_back(FrameMessage(pending.channel, protocol::kCtapHidKeepalive, status).front());
    }
    // Keepalives are only produced when Advance runs during a Read; the minimum of 1 ms keeps a
    // zero or negative interval from queueing a report on every pass.
    pending.nextKeepalive =
        now + std::chrono::milliseconds(std::max(1, config_.keepaliveIntervalMs));
  }
}

Channel SimulatedKey::AllocateChannel() {
  Channel channel{};
  // Channel ids count up from nextChannel_ in big-endian order, so 0x1D2C0001 becomes 1D 2C 00 01;
  // the broadcast id, all-zero and ids already in use are skipped.
  do {
    const uint32_t id = nextChannel_++;
    channel = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
               static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  } while (channel == protocol::kBroadcastChannel || channel == Channel{} ||
           channels_.contains(channel));
  channels_.insert(channel);
  base::Trace("simkey: allocated a channel");
  return channel;
}

}  // namespace tolvane::simkey
