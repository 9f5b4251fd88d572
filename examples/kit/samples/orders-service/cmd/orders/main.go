// Command orders wires the service together. Bootstrap code may panic.
package main

import (
	"orders-service/internal/app/controller"
	"orders-service/internal/app/core/service"
	"orders-service/internal/app/infra/repository"
)

func main() {
	repo := repository.NewOrders()
	svc := service.NewOrders(repo)
	if err := controller.Serve(svc); err != nil {
		panic(err)
	}
}
