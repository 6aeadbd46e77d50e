# Which start addresses, trusted origins and web languages configuring
# accepts: https with a host name only, a trusted origin may also name a
# port; a language tag as browsers send them.
include("${SOURCE_DIR}/cmake/OstrivanAddresses.cmake")

# check, address, accepted
set(cases
    "start https://ostrivan.test yes"
    "start https://pos.example-shop.co.uk yes"
    "start https://localhost yes"
    "start https://10.0.0.5 yes"
    "start http://ostrivan.test no"
    "start https://ostrivan.test/ no"
    "start https://ostrivan.test/till no"
    "start https://ostrivan.test:8443 no"
    "start https://ostrivan.test?x=1 no"
    "start https://ostrivan.test#top no"
    "start https://clerk:secret@ostrivan.test no"
    "start https:// no"
    "start https://-bad-.test no"
    "start https://ostrivan..test no"
    "start ostrivan.test no"
    "start HTTPS://ostrivan.test no"
    "origin https://signin.provider.test yes"
    "origin https://pay.provider.test:8443 yes"
    "origin https://pay.provider.test:1 yes"
    "origin https://pay.provider.test:65535 yes"
    "origin https://pay.provider.test:65536 no"
    "origin https://pay.provider.test:0 no"
    "origin https://pay.provider.test:08443 no"
    "origin https://pay.provider.test: no"
    "origin https://pay.provider.test:port no"
    "origin http://pay.provider.test no"
    "origin https://pay.provider.test/ no"
    "origin https://pay.provider.test:8443/checkout no"
    "origin https://user@pay.provider.test no"
    "origin https://user:pw@pay.provider.test:8443 no"
    "origin wss://pay.provider.test no"
    "origin https://*.provider.test no"
    "language de yes"
    "language de-AT yes"
    "language zh-Hans-CN yes"
    "language es-419 yes"
    "language uk-ua yes"
    "language de_AT no"
    "language german no"
    "language de-AT-x no"
    "language d no"
    "language de-A no")

set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE " " ";" case "${case}")
    list(GET case 0 check)
    list(GET case 1 address)
    list(GET case 2 expected)
    if(check STREQUAL "start")
        ostrivan_check_start_url("${address}" error)
    elseif(check STREQUAL "language")
        ostrivan_check_language("${address}" error)
    else()
        ostrivan_check_trusted_origin("${address}" error)
    endif()
    if(error AND expected STREQUAL "yes")
        message(SEND_ERROR "${check}: rejected ${address}: ${error}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT error AND expected STREQUAL "no")
        message(SEND_ERROR "${check}: accepted ${address}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} address cases failed")
endif()
