#!/usr/bin/env bash
# Builds the per-machine package from packaging/windows/kavrilon.wxs:
#   scripts/build-msi.sh VERSION FOLDER OUT.msi
# FOLDER holds kavrilon.exe and kavrilon.ico. KAVRILON_MAKER_URL, when set,
# becomes Apps' help and about links. Unsigned (scripts/package.sh signs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$1 folder=$2 out=$3
# What ACCEPT_TERMS=1 installs: the machine-wide settings, read by every user's
# program beside their own settings.json.
printf '{\n  "accepted": true\n}' >"$folder/terms-accepted.json"
args=(-a x64 -D Version="$version" -D Exe=kavrilon.exe -D Icon=kavrilon.ico -D Terms=terms-accepted.json)
[[ -n "${KAVRILON_MAKER_URL:-}" ]] && args+=(-D Url="$KAVRILON_MAKER_URL")
# wixl reads its sources relative to the working folder.
(cd "$folder" && wixl "${args[@]}" -o "$out" "$root/packaging/windows/kavrilon.wxs")
# What wixl cannot write: the upgrade rule's "up to and including this
# version" (msidbUpgradeAttributesVersionMaxInclusive; wixl sets the minimum's
# flag instead), the condition that leaves out the Terms feature, and the public properties
# an administrator's command line may set (Secure, so that they reach the
# installation also when it runs elevated or managed).
upgrade_code=$(sed -n 's/.*<Upgrade Id="\([^"]*\)".*/\1/p' "$root/packaging/windows/kavrilon.wxs")
max_inclusive=512
msibuild "$out" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'KAVRILON_REPLACED'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{$upgrade_code}', '0.0.0', '$version', $max_inclusive, 'KAVRILON_REPLACED')" \
  -q 'CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, `Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)' \
  -q "INSERT INTO \`Condition\` (\`Feature_\`, \`Level\`, \`Condition\`) VALUES ('Terms', 0, 'ACCEPT_TERMS <> \"1\" AND NOT Installed')" \
  -q "UPDATE \`Property\` SET \`Value\` = 'KAVRILON_REPLACED;KAVRILON_NEWER;ACCEPT_TERMS;ALLOWDOWNGRADE' WHERE \`Property\` = 'SecureCustomProperties'"
