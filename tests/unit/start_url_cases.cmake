# Which start addresses configuring accepts: https with a host name only.
include("${SOURCE_DIR}/cmake/OstrivanStartUrl.cmake")

set(accepted
    "https://ostrivan.test"
    "https://pos.example-shop.co.uk"
    "https://localhost"
    "https://10.0.0.5")
set(rejected
    "http://ostrivan.test"
    "https://ostrivan.test/"
    "https://ostrivan.test/till"
    "https://ostrivan.test:8443"
    "https://ostrivan.test?x=1"
    "https://ostrivan.test#top"
    "https://clerk:secret@ostrivan.test"
    "https://"
    "https://-bad-.test"
    "https://ostrivan..test"
    "ostrivan.test"
    "HTTPS://ostrivan.test")

set(failures 0)
foreach(url IN LISTS accepted)
    ostrivan_check_start_url("${url}" error)
    if(error)
        message(SEND_ERROR "rejected ${url}: ${error}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
foreach(url IN LISTS rejected)
    ostrivan_check_start_url("${url}" error)
    if(NOT error)
        message(SEND_ERROR "accepted ${url}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} start address cases failed")
endif()
