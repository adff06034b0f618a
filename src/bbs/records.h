// The board's records as they lie on disk (little-endian, packed) and the door's own per-call
// records on its heap. Offsets and sizes are checked at compile time against the board's layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

#pragma pack(push, 1)

// CONFIG.<node>: the node configuration, one record of 10000 bytes.
struct BbsConfig {
  // A PStringField<N> takes N + 1 bytes in these records, so BoardName fills 0 to 30 and SysopName
  // starts at 31. A changed length moves every later field and must be balanced in the reserved
  // bytes after it.
  PStringField<30> BoardName;          // 0
  PStringField<30> SysopName;          // 31
  PStringField<50> BoardLocation;      // 62
  PStringField<60> TextDir;            // 113
  PStringField<60> NodeDir;            // 174
  PStringField<60> ReservedDirs[6];    // 235
  PStringField<60> ConfInfoDir;        // 601
  PStringField<60> ReservedDir7;       // 662
  PStringField<60> LogDir;             // 723
  PStringField<60> ReservedDir8;       // 784
  // Nonzero together with the UART driver selects a custom line: start-up then checks the base
  // address from CustomBaseText and leaves ComPort out of that check.
  uint8_t CustomIrq;                   // 845
  PStringField<3> CustomVectorText;    // 846
  // Held as text and turned into a number at start-up; the refusal message shows it in hex, so
  // 1000 appears as 3E8h.
  PStringField<5> CustomBaseText;      // 850
  uint8_t CommDriver;                  // 856
  uint8_t ComPort;                     // 857
  // Zero marks a local node: start-up forces DoorRec.LocalMode to 1, and CloseDoor skips its
  // hang-up and modem steps.
  int32_t BaudRate;                    // 858
  uint8_t Parity;                      // 862
  uint8_t DataBits;                    // 863
  uint8_t StopBits;                    // 864
  uint8_t Reserved865[73];             // 865
  // CloseDoor sends this with two carriage returns just before PortHangUp, but only when a hang-up
  // was asked for or the close code is 99, and NoHangup is not set.
  PStringField<143> PreHangupString;   // 938, room 144
  // Sent with one carriage return on close code 99, after any hang-up; NoHangup does not hold it
  // back. The string takes 256 bytes and the 120 reserved ones below complete its room of 376.
  PStringField<255> EventModemString;  // 1082, room 376
  uint8_t Reserved1338[120];           // rest of the room of EventModemString
  PStringField<15> SystemPassword1;    // 1458
  PStringField<15> SystemPassword2;    // 1474
  PStringField<15> NewUserPassword;    // 1490
  PStringField<15> VipPassword;        // 1506
  uint8_t Reserved1522[10];            // 1522
  uint8_t RingAlertLeds;               // 1532
  uint8_t RingAlertBeep;               // 1533
  uint8_t Reserved1534[4];             // 1534
  // Nonzero makes LoadDoorRecord look for SXDOOR.<node> after VELDOOR.<node>; when it is found and
  // opens, its record replaces the whole of DoorRec.
  uint8_t UseSxDoor;                   // 1538
  uint8_t Reserved1539[2];             // 1539
  uint8_t BlankerOn;                   // 1541
  uint16_t BlankerSeconds;             // 1542
  uint8_t Reserved1544[2];             // 1544
  uint8_t StatusForeground;            // 1546
  uint8_t StatusBackground;            // 1547
  uint8_t StatusAlertForeground;       // 1548
  uint8_t Reserved1549[4];             // 1549
  uint8_t MonoScreen;                  // 1553
  uint8_t Reserved1554[2];             // 1554
  uint8_t MapConfNumbers;              // 1556
  uint8_t Reserved1557[756];           // 1557
  // Each macro takes 66 bytes, so Ctrl-F1 (k = 10) lies at 2313 + 660 = 2973 and the table ends
  // just before 3633.
  PStringField<65> SysopMacros[20];    // 2313; k = 0..9 Shift-F1..F10, 10..19 Ctrl-F1..F10
  uint8_t Reserved3633[395];           // 3633
  // Protocol p (p >= 1) lies at 4028 + 31 * p; entry 0 is never used.
  PStringField<30> ProtocolNames[20];  // 4028 .. 4647 (overlaps the area before LanguageDirs)
  // The 20 names of 31 bytes end at 4028 + 620 = 4648, and these 56 bytes lead on to 4704.
  uint8_t Reserved4648[56];            // up to LanguageDirs[1]
  // Language L (1..5) lies at 4643 + 61 * L; entry 0 overlaps ProtocolNames and is never used.
  PStringField<60> LanguageDirs[5];  // 4704 .. 5008: languages 1..5 (index L - 1)
  uint8_t Reserved5009[308];         // 5009
  // ConfiguredScreenRows looks at this flag alone: nonzero gives 25 rows, zero gives 50.
  // SetScreenRows rewrites it and Lines50 as a pair, in memory only.
  uint8_t Lines25;                   // 5317
  uint8_t Lines30;                   // 5318
  uint8_t Lines34;                   // 5319
  uint8_t Lines43;                   // 5320
  uint8_t Lines50;                   // 5321
  uint8_t Lines60;                   // 5322
  uint8_t Reserved5323[7];           // 5323
  uint8_t RingAlert;                 // 5330
  uint8_t Reserved5331[4669];        // 5331

  // The text directory of language L (1..5); other values take language 1.
  PString LanguageDir(int language) const {
    // The array starts at language 1, hence the L - 1: language 3 reads LanguageDirs[2] at 4704 +
    // 122 = 4826, which agrees with 4643 + 61 * 3.
    if (language < 1 || language > 5) language = 1;
    return LanguageDirs[language - 1];
  }
  // Name of protocol p (p >= 1), or empty outside the table.
  PString ProtocolName(int p) const {
    // Unlike LanguageDir, p is used as the index without a shift, so the last valid protocol is
    // 19, at 4617. The check must stay ahead of the array access.
    if (p < 1 || p >= 20) return PString();
    return ProtocolNames[p];
  }
};

// VELDOOR.<node> / SXDOOR.<node>: the caller's drop record, one record of 1453 bytes.
struct DoorRecord {
  PStringField<30> UserName;    // 0
  PStringField<30> Location;    // 31
  PStringField<30> RealName;    // 62
  PStringField<30> NetName;     // 93
  PStringField<15> Password;    // 124
  PStringField<30> Phone;       // 140
  PStringField<30> Computer;    // 171
  // Names the access file that ConferenceOrdinal reads: a value of ABC leads to ABC.NFO in
  // Config.ConfInfoDir.
  PStringField<3> ConfAccess;   // 202
  // Stored in 32 bits, while the look-ups in conference.h take a uint8_t, so only 0 to 255 can be
  // passed to them unchanged.
  int32_t Conference;           // 206
  uint8_t ScreenLines;          // 210
  uint8_t Reserved211;          // 211
  uint8_t RatioValue;           // 212
  uint8_t RatioType;            // 213
  uint8_t SecurityLevel;        // 214
  int32_t Calls;                // 215
  uint8_t Reserved219[8];       // 219
  int32_t UploadFiles;          // 227
  int32_t DownloadFiles;        // 231
  // Packing puts this double at the odd offset 235. Without it the compiler could insert padding
  // here and the fields behind would no longer match the file.
  double UploadBytes;           // 235
  double DownloadBytes;         // 243
  int32_t BytesUsed;            // 251
  int32_t ByteLimit;            // 255
  int32_t MessagesLeft;         // 259
  int32_t MessagesRead;         // 263
  int32_t CpsUp;                // 267
  int32_t CpsDown;              // 271
  uint8_t Reserved275[48];      // 275
  PStringField<44> LastDateOn;  // 323, room 45
  // Start-up copies this into DoorState::TimeAllowed, and WriteNodeStatus reports the value held
  // here, not that copy.
  int32_t TimeLeft;             // 368
  uint8_t Reserved372[12];      // 372
  int32_t NodeStatusLong2;      // 384
  uint8_t Reserved388[4];       // 388
  int32_t ChatTotal;            // 392
  int32_t ChatRecord;           // 396
  uint8_t Language;             // 400
  uint8_t Protocol;             // 401
  uint8_t Banned;               // 402
  uint8_t Hidden;               // 403
  uint8_t Reserved404;          // 404
  PStringField<99> SentBy;      // 405, room 100
  uint8_t LockedOut;            // 505
  uint8_t FlagF2;               // 506
  uint8_t Reserved507[18];      // 507
  uint8_t ShowInWho;            // 525
  uint8_t Reserved526[149];     // 526
  PStringField<8> TimeOn;       // 675
  PStringField<6> OnlineBaud;   // 684
  PStringField<41> BaudString;  // 691, room 42
  uint8_t Reserved733[4];       // 733
  uint8_t ChattedFlag;          // 737
  uint8_t Reserved738[2];       // 738
  // Set to 1 when a hang-up signal finds the caller's carrier already gone, just before CloseDoor
  // ends the call as "Lost carrier".
  uint8_t CarrierDropFlag;      // 740
  uint8_t Reserved741[13];      // 741
  uint8_t FlagS;                // 754
  uint8_t FlagC;                // 755
  uint8_t StatusLineShown;      // 756
  // Nonzero makes start-up open the capture file, and both ways of ending the door test it before
  // closing that file.
  uint8_t CaptureOn;            // 757
  uint8_t FlagF;                // 758
  uint8_t Reserved759;          // 759
  uint8_t ChatRequested;        // 760
  PStringField<3> Emulation;    // 761
  // Nonzero silences WriteLog and lets start-up pass without a wired line. It can be set on a node
  // whose BaudRate is not zero, for a local logon there.
  uint8_t LocalMode;            // 765
  uint8_t Reserved766[348];     // 766
  int32_t NodeStatusLong1;      // 1114
  // The activity log and ConferenceName build their file names from this number, whereas the
  // record loaders, the node status file and ConferenceDir use CommandNode.
  uint8_t NodeNumber;           // 1118
  uint8_t NodeStatusByte;       // 1119
  uint8_t Reserved1120[333];    // 1120
};

// users.dat: one user, 1000 bytes; only the name and the two chat figures are read.
struct UserRecord {
  PStringField<30> UserName;  // 0
  uint8_t Reserved31[361];    // 31
  // The two chat figures lie at the same offsets, 392 and 396, as in DoorRecord.
  int32_t ChatTotal;          // 392
  int32_t ChatRecord;         // 396
  uint8_t Reserved400[600];   // 400
};

// NODE.<node>: what the door tells the board it is doing, 106 bytes.
struct NodeStatusRecord {
  // WriteNodeStatus clears the record before filling it, so bytes its assignments leave alone
  // reach the file as zero.
  PStringField<30> NodeUserName;  // 0
  PStringField<30> NodeLocation;  // 31
  int32_t NodeLong1;              // 62
  int32_t NodeBaudRate;           // 66
  uint8_t NodeShowInWho;          // 70
  // Both CloseDoor and an end by signal write 0 here with an empty text; kActivityChat (17) stands
  // for a sysop chat.
  uint8_t NodeActivity;           // 71
  PStringField<20> NodeText;      // 72
  int32_t NodeTimeLeft;           // 93
  int32_t NodeLong2;              // 97
  int32_t NodeConference;         // 101
  uint8_t NodeByte;               // 105
};

// The current event and the one that ran last share this 38-byte shape.
struct EventBlock {
  // The sizes are 6 + 1 + 31 = 38 bytes; the time has room for five characters, such as the
  // "00:00" set at start-up.
  PStringField<5> EventTime;
  uint8_t EventFlags;
  PStringField<30> EventText;
};

#pragma pack(pop)

// The size is also the record length given to RecordFile, and the loader copies the bytes straight
// into the struct, so a layout slip would silently misplace values. These checks stop the build
// instead.
static_assert(sizeof(BbsConfig) == 10000);
static_assert(offsetof(BbsConfig, TextDir) == 113);
static_assert(offsetof(BbsConfig, NodeDir) == 174);
static_assert(offsetof(BbsConfig, ConfInfoDir) == 601);
static_assert(offsetof(BbsConfig, LogDir) == 723);
static_assert(offsetof(BbsConfig, CustomIrq) == 845);
static_assert(offsetof(BbsConfig, CustomVectorText) == 846);
static_assert(offsetof(BbsConfig, CustomBaseText) == 850);
static_assert(offsetof(BbsConfig, CommDriver) == 856);
static_assert(offsetof(BbsConfig, BaudRate) == 858);
static_assert(offsetof(BbsConfig, StopBits) == 864);
static_assert(offsetof(BbsConfig, PreHangupString) == 938);
static_assert(offsetof(BbsConfig, EventModemString) == 1082);
static_assert(offsetof(BbsConfig, SystemPassword1) == 1458);
static_assert(offsetof(BbsConfig, VipPassword) == 1506);
static_assert(offsetof(BbsConfig, RingAlertLeds) == 1532);
static_assert(offsetof(BbsConfig, UseSxDoor) == 1538);
static_assert(offsetof(BbsConfig, BlankerOn) == 1541);
static_assert(offsetof(BbsConfig, BlankerSeconds) == 1542);
static_assert(offsetof(BbsConfig, StatusForeground) == 1546);
static_assert(offsetof(BbsConfig, StatusAlertForeground) == 1548);
static_assert(offsetof(BbsConfig, MonoScreen) == 1553);
static_assert(offsetof(BbsConfig, MapConfNumbers) == 1556);
static_assert(offsetof(BbsConfig, SysopMacros) == 2313);
static_assert(offsetof(BbsConfig, ProtocolNames) == 4028);
static_assert(offsetof(BbsConfig, LanguageDirs) == 4704);
static_assert(offsetof(BbsConfig, Lines25) == 5317);
static_assert(offsetof(BbsConfig, Lines60) == 5322);
static_assert(offsetof(BbsConfig, RingAlert) == 5330);

static_assert(sizeof(DoorRecord) == 1453);
static_assert(offsetof(DoorRecord, ConfAccess) == 202);
static_assert(offsetof(DoorRecord, Conference) == 206);
static_assert(offsetof(DoorRecord, ScreenLines) == 210);
static_assert(offsetof(DoorRecord, Calls) == 215);
static_assert(offsetof(DoorRecord, UploadFiles) == 227);
static_assert(offsetof(DoorRecord, UploadBytes) == 235);
static_assert(offsetof(DoorRecord, BytesUsed) == 251);
static_assert(offsetof(DoorRecord, CpsDown) == 271);
static_assert(offsetof(DoorRecord, LastDateOn) == 323);
static_assert(offsetof(DoorRecord, TimeLeft) == 368);
static_assert(offsetof(DoorRecord, NodeStatusLong2) == 384);
static_assert(offsetof(DoorRecord, ChatTotal) == 392);
static_assert(offsetof(DoorRecord, ChatRecord) == 396);
static_assert(offsetof(DoorRecord, Language) == 400);
static_assert(offsetof(DoorRecord, SentBy) == 405);
static_assert(offsetof(DoorRecord, LockedOut) == 505);
static_assert(offsetof(DoorRecord, ShowInWho) == 525);
static_assert(offsetof(DoorRecord, TimeOn) == 675);
static_assert(offsetof(DoorRecord, OnlineBaud) == 684);
static_assert(offsetof(DoorRecord, BaudString) == 691);
static_assert(offsetof(DoorRecord, ChattedFlag) == 737);
static_assert(offsetof(DoorRecord, CarrierDropFlag) == 740);
static_assert(offsetof(DoorRecord, FlagS) == 754);
static_assert(offsetof(DoorRecord, CaptureOn) == 757);
static_assert(offsetof(DoorRecord, ChatRequested) == 760);
static_assert(offsetof(DoorRecord, Emulation) == 761);
static_assert(offsetof(DoorRecord, LocalMode) == 765);
static_assert(offsetof(DoorRecord, NodeStatusLong1) == 1114);
static_assert(offsetof(DoorRecord, NodeNumber) == 1118);
static_assert(offsetof(DoorRecord, NodeStatusByte) == 1119);

static_assert(sizeof(UserRecord) == 1000);
static_assert(offsetof(UserRecord, ChatTotal) == 392);
static_assert(offsetof(UserRecord, ChatRecord) == 396);

// WriteNodeStatus writes sizeof this struct as the entire file, so the size is what the board
// finds on disk.
static_assert(sizeof(NodeStatusRecord) == 106);
static_assert(offsetof(NodeStatusRecord, NodeActivity) == 71);
static_assert(offsetof(NodeStatusRecord, NodeText) == 72);
static_assert(offsetof(NodeStatusRecord, NodeTimeLeft) == 93);
static_assert(offsetof(NodeStatusRecord, NodeConference) == 101);
static_assert(offsetof(NodeStatusRecord, NodeByte) == 105);

static_assert(sizeof(EventBlock) == 38);

// Where the last key that the supervised key reader returned came from.
enum class KeyFrom : uint8_t { kNone = 0, kLocalKeyboard = 1, kCaller = 2 };

// The door's per-call state on its heap; not a file format.
struct DoorState {
  // These defaults apply to a new block and to the idle state alike; SetStartValues restores them
  // and then overrides several from the loaded records, so it must run after loading.
  uint8_t PauseEnabled = 0;
  uint8_t LineCount = 1;
  // CloseDoor writes its "BBS Closed" log line only when this is nonzero and the close code counts
  // as 0.
  uint8_t LockoutAndLogEnabled = 0;
  // Start-up takes this from the board's flags and falls back to 25 when the local screen has
  // fewer rows. The text window leaves out the status rows at top and bottom.
  uint8_t ScreenRows = 25;
  uint8_t TimeWarned = 0;
  int32_t TimeAllowed = 0;
  EventBlock Event{};  // EventTime, EventFlags, EventText
  // Start-up sets its time to "xx:xx", which no clock time can equal.
  EventBlock LastEvent{};
  uint8_t StatusPage = 1;
  KeyFrom KeySource = KeyFrom::kNone;
  uint16_t LastMinute = 0xFFFF;  // no minute yet: the first poll checks
  PString RedrawText;
  uint8_t EventPending = 0;
  uint8_t StopDisplay = 0;
  // Nonzero keeps CloseDoor from calling PortHangUp, whatever its hang_up argument says.
  uint8_t NoHangup = 0;
  // With 0 here, a hang-up signal is handled as a plain end by signal even if the carrier is gone.
  uint8_t CarrierWatch = 1;
  uint8_t TimeLimitOn = 1;
  PStringField<8> LastKeyTime{};
  uint8_t ScreenBlanked = 0;
  uint8_t FileDisplayMode = 0;
  uint8_t KeyCounter = 0;
};

// A node of the list of texts behind the "MCI" code.
struct McTextNode {
  PStringField<255> Text;
  // The list hangs from DoorBlock::McTextList, which is null, meaning empty, after start-up.
  McTextNode* Next;
};

// The heap block of pointers created at start-up.
struct DoorBlock {
  uint8_t Unused[4];
  McTextNode* McTextList;
  // The four blocks hold 50, 49, 51 and 50 entries of 256 bytes, so they differ in size and each
  // must be freed with its own byte count. A QUICK start allocates them but skips LoadStringBase.
  uint8_t* StringsA;  // string base entries 1-50
  uint8_t* StringsB;  // 51-99
  uint8_t* StringsC;  // 100-150
  uint8_t* StringsD;  // 151-200
  void* UnsetSlot;
  // Built by placement new in memory from GetMem, so its destructor has to be called by hand
  // before FreeMem. While this is null, State() hands out the idle state.
  DoorState* State;
};
